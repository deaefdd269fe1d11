#include "platform/media/LiveAudioMix.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A source's next buffer that begins further than this from where its last
// one ended is placed by its own time (the source stepped or started over).
constexpr std::int64_t kContiguousNs = 2'000'000;

std::int64_t endNs(const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    const double rate = chunk->format.sampleRate;
    return buffer.presentationTimeStamp().nanoseconds() + std::int64_t(std::llround(chunk->frameCount * 1e9 / rate));
}

} // namespace

struct LiveAudioMix::Input {
    bool taking = false;
    // Null while the source's format is the mix's.
    ffmpeg::Resampler resampler;
    bool converterReady = false;
    std::vector<float> converted;
    // Samples not yet mixed, in the mix's format, from mix frame `firstFrame`.
    std::vector<float> samples;
    std::size_t readAt = 0; // values already mixed at the front
    std::int64_t firstFrame = 0;
    // Where the source's next buffer is expected (its clock, and in the mix).
    bool started = false;
    std::int64_t expectedNs = 0;
    std::int64_t writeFrame = 0;
    // The furthest the source ever covered: what lies before it again is no
    // new sound.
    std::int64_t coveredFrame = INT64_MIN;
    // What the mix left out of it.
    bool keepsLeftOut = false;
    std::int64_t framesLeftOut = 0;

    std::size_t frames(int channels) const { return (samples.size() - readAt) / std::size_t(channels); }
};

LiveAudioMix::LiveAudioMix(int inputs, std::int64_t longestWaitNs)
    : m_inputs(std::size_t(std::max(0, inputs)))
    , m_longestWaitNs(std::max<std::int64_t>(0, longestWaitNs))
{
}

LiveAudioMix::~LiveAudioMix() = default;

std::int64_t LiveAudioMix::frameAt(std::int64_t ns) const
{
    return std::int64_t(std::llround(double(ns - m_originNs) * m_format.sampleRate / 1e9));
}

std::vector<SampleBuffer> LiveAudioMix::begin(const std::vector<int>& taking, const AudioStreamDescription& format)
{
    m_begun = true;
    m_format = format;
    for (int index : taking)
        if (index >= 0 && index < int(m_inputs.size())) {
            m_inputs[std::size_t(index)].taking = true;
            m_taking.push_back(index);
        }
    std::vector<SampleBuffer> out;
    std::vector<std::pair<int, SampleBuffer>> kept;
    kept.swap(m_kept);
    // The mix begins with the earliest sound kept.
    for (const auto& [index, buffer] : kept)
        if (m_taking.size() > 1 && m_inputs[std::size_t(index)].taking
            && (!m_anchored || buffer.presentationTimeStamp().nanoseconds() < m_originNs)) {
            m_originNs = buffer.presentationTimeStamp().nanoseconds();
            m_anchored = true;
        }
    for (const auto& [index, buffer] : kept) {
        std::vector<SampleBuffer> mixed = take(index, buffer);
        out.insert(out.end(), mixed.begin(), mixed.end());
    }
    return out;
}

std::vector<SampleBuffer> LiveAudioMix::take(int index, const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    if (index < 0 || index >= int(m_inputs.size()) || !chunk || chunk->frameCount <= 0
        || chunk->format.channelsPerFrame <= 0 || chunk->format.sampleRate <= 0
        || chunk->samples.size() < std::size_t(chunk->frameCount) * std::size_t(chunk->format.channelsPerFrame))
        return {};
    if (!m_begun) {
        m_kept.emplace_back(index, buffer);
        return {};
    }
    Input& input = m_inputs[std::size_t(index)];
    if (!input.taking)
        return {};
    // One source: its sound is the track's as it is.
    if (m_taking.size() == 1)
        return {buffer};
    if (!m_anchored) {
        m_originNs = buffer.presentationTimeStamp().nanoseconds();
        m_anchored = true;
    }
    place(input, buffer);
    return mixReady(false);
}

std::vector<SampleBuffer> LiveAudioMix::flush()
{
    if (!m_begun || m_taking.size() < 2)
        return {};
    return mixReady(true);
}

void LiveAudioMix::keepLeftOut(int index)
{
    if (index >= 0 && index < int(m_inputs.size()))
        m_inputs[std::size_t(index)].keepsLeftOut = true;
}

std::vector<SampleBuffer> LiveAudioMix::takeLeftOut()
{
    std::vector<SampleBuffer> out;
    out.swap(m_leftOut);
    return out;
}

std::int64_t LiveAudioMix::framesLeftOut(int index) const
{
    return index >= 0 && index < int(m_inputs.size()) ? m_inputs[std::size_t(index)].framesLeftOut : 0;
}

void LiveAudioMix::place(Input& input, const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    const int channels = m_format.channelsPerFrame;
    const std::int64_t ptsNs = buffer.presentationTimeStamp().nanoseconds();

    // In the mix's format.
    const float* samples = chunk->samples.data();
    std::int64_t frames = chunk->frameCount;
    if (!input.converterReady) {
        input.converterReady = true;
        if (!(chunk->format == m_format)) {
            AVChannelLayout in{};
            AVChannelLayout out{};
            av_channel_layout_default(&in, chunk->format.channelsPerFrame);
            av_channel_layout_default(&out, channels);
            SwrContext* made = nullptr;
            if (swr_alloc_set_opts2(&made, &out, AV_SAMPLE_FMT_FLT, int(std::lround(m_format.sampleRate)), &in,
                                    AV_SAMPLE_FMT_FLT, int(std::lround(chunk->format.sampleRate)), 0, nullptr)
                    >= 0
                && made && swr_init(made) >= 0)
                input.resampler.reset(made);
            else
                swr_free(&made);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
        }
    }
    if (!(chunk->format == m_format)) {
        if (!input.resampler)
            return; // a format that cannot be converted: this source is left out
        const int room = swr_get_out_samples(input.resampler.get(), chunk->frameCount) + 32;
        input.converted.resize(std::size_t(room) * std::size_t(channels));
        auto* to = reinterpret_cast<std::uint8_t*>(input.converted.data());
        const auto* from = reinterpret_cast<const std::uint8_t*>(chunk->samples.data());
        const int made = swr_convert(input.resampler.get(), &to, room, &from, chunk->frameCount);
        samples = input.converted.data();
        frames = std::max(0, made);
    }

    // Where it lies in the mix: after the last buffer, or by its own time
    // where the source's times stepped.
    std::int64_t at = input.writeFrame;
    if (!input.started || std::llabs(ptsNs - input.expectedNs) > kContiguousNs)
        at = frameAt(ptsNs);
    input.started = true;
    input.expectedNs = endNs(buffer);
    input.writeFrame = at + frames;

    const std::size_t values = std::size_t(channels);
    std::int64_t skip = 0;
    if (input.frames(channels) == 0) {
        input.samples.clear();
        input.readAt = 0;
        // What the mix already gave out without it is left out.
        if (at < m_nextFrame)
            skip = m_nextFrame - at;
        input.firstFrame = std::max(at, m_nextFrame);
    } else {
        const std::int64_t end = input.firstFrame + std::int64_t(input.frames(channels));
        if (at > end)
            input.samples.insert(input.samples.end(), std::size_t(at - end) * values, 0.0f);
        else
            skip = end - at; // overlaps what it gave before
    }
    if (skip < frames)
        input.samples.insert(input.samples.end(), samples + std::size_t(skip) * values,
                             samples + std::size_t(frames) * values);

    // New sound of it that the mix already gave out without it (what lies
    // before the mix began is no part of it).
    const std::int64_t from = std::max({at, input.coveredFrame, std::int64_t(0)});
    input.coveredFrame = std::max(input.coveredFrame, at + frames);
    const std::int64_t lostFrom = std::min(from, at + frames);
    const std::int64_t lostTo = std::clamp(m_nextFrame, lostFrom, at + frames);
    input.framesLeftOut += lostTo - lostFrom;
    if (input.keepsLeftOut && from < at + frames) {
        auto left = std::make_shared<AudioChunk>();
        left->format = m_format;
        left->frameCount = int(at + frames - from);
        left->samples.assign(std::size_t(left->frameCount) * values, 0.0f);
        if (lostTo > lostFrom)
            std::copy(samples + std::size_t(lostFrom - at) * values, samples + std::size_t(lostTo - at) * values,
                      left->samples.begin());
        const std::int64_t leftNs = m_originNs + std::int64_t(std::llround(double(from) * 1e9 / m_format.sampleRate));
        m_leftOut.push_back(SampleBuffer::audio(std::move(left), MediaTime::fromNanoseconds(leftNs)));
    }
}

std::vector<SampleBuffer> LiveAudioMix::mixReady(bool everything)
{
    const int channels = m_format.channelsPerFrame;
    const std::size_t values = std::size_t(channels);
    // What every source has covered; a source far behind the first one is
    // not waited for.
    std::int64_t ready = INT64_MAX;
    std::int64_t leader = INT64_MIN;
    for (int index : m_taking) {
        const Input& input = m_inputs[std::size_t(index)];
        const std::int64_t end = input.started ? input.writeFrame : INT64_MIN;
        ready = std::min(ready, end);
        leader = std::max(leader, end);
    }
    if (leader == INT64_MIN)
        return {};
    const std::int64_t longestWait = std::int64_t(std::llround(double(m_longestWaitNs) * m_format.sampleRate / 1e9));
    const std::int64_t until = everything ? leader : std::max(ready, leader - longestWait);
    if (until <= m_nextFrame)
        return {};

    const std::int64_t count = until - m_nextFrame;
    auto chunk = std::make_shared<AudioChunk>();
    chunk->format = m_format;
    chunk->frameCount = int(count);
    chunk->samples.assign(std::size_t(count) * values, 0.0f);
    for (int index : m_taking) {
        Input& input = m_inputs[std::size_t(index)];
        const std::int64_t have = std::int64_t(input.frames(channels));
        const std::int64_t from = std::max(input.firstFrame, m_nextFrame);
        const std::int64_t to = std::min(input.firstFrame + have, until);
        for (std::int64_t frame = from; frame < to; ++frame) {
            const float* in = input.samples.data() + input.readAt + std::size_t(frame - input.firstFrame) * values;
            float* out = chunk->samples.data() + std::size_t(frame - m_nextFrame) * values;
            for (std::size_t c = 0; c < values; ++c)
                out[c] += in[c];
        }
        // What lies before the end of this run is used up.
        const std::int64_t used = std::clamp<std::int64_t>(until - input.firstFrame, 0, have);
        input.readAt += std::size_t(used) * values;
        input.firstFrame += used;
        if (input.readAt > input.samples.size() / 2) {
            input.samples.erase(input.samples.begin(), input.samples.begin() + std::ptrdiff_t(input.readAt));
            input.readAt = 0;
        }
    }
    for (float& value : chunk->samples)
        value = std::clamp(value, -1.0f, 1.0f);
    const std::int64_t ptsNs =
        m_originNs + std::int64_t(std::llround(double(m_nextFrame) * 1e9 / m_format.sampleRate));
    m_nextFrame = until;
    return {SampleBuffer::audio(std::move(chunk), MediaTime::fromNanoseconds(ptsNs))};
}

} // namespace platform
