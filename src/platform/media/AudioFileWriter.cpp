/*
 * Turns timed audio buffers into an AAC file: append() resamples interleaved floats into a FIFO,
 * the FIFO is cut into encoder frames, and the packets go through the muxer into a fragmented
 * output. State holds all that belongs to one open file, so the writer is open exactly while
 * m_state is set. Pauses and the take's start and end are kept as spans of the buffers' clock,
 * which append() consults frame by frame. The first failure is latched in State and later calls
 * report it. finish() must drain resampler, FIFO and encoder in that order before the trailer is
 * written.
 */
#include "platform/media/AudioFileWriter.h"
#include "platform/media/FfmpegLog.h"
#include "platform/media/FfmpegTools.h"
#include "platform/media/FragmentedMp4Output.h"

#include "platform/SystemLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

namespace {

constexpr const char* kErrorDomain = "AudioFileWriterErrorDomain";
// A jump in the buffers' times beyond this is lost input, filled with silence.
constexpr std::int64_t kGapToFillNs = 50'000'000;
// Beyond this it is no loss but a clock step: start the timeline again.
constexpr std::int64_t kLargestGapToFillNs = 10'000'000'000;
// A fragment is cut after this much sound: what a crash can cost at most.
constexpr double kFragmentSeconds = 1.0;

// The domain is fixed and the numeric code is an FFmpeg one, so errno values are wrapped in
// AVERROR() by the callers before they come here.
Error ffmpegError(int code, const QString& description)
{
    return Error::make(QString::fromLatin1(kErrorDomain), code, description, ffmpegErrorText(code));
}

} // namespace

// Built completely by open() and moved into the writer only when every step worked. Its helpers
// return false once something failed, with the reason in failure, so callers can chain them with
// && and report at the end.
struct AudioFileWriter::State {
    // Declared ahead of format because members are destroyed in reverse: the muxer goes first,
    // while the I/O it writes through still exists.
    FragmentedMp4Output output;
    ffmpeg::OutputFormat format; // over output's I/O, which closes the file as it stands
    AVStream* stream = nullptr;  // format's
    ffmpeg::CodecContext encoder;
    ffmpeg::Resampler resampler;
    ffmpeg::AudioFifo fifo;
    ffmpeg::Frame frame;
    ffmpeg::Packet packet;
    mp4::RecordingMark mark; // as in the file
    std::int64_t priming = 0;       // the encoder's delay, added to packet times
    std::uint64_t packetsWritten = 0;
    // Moved forward by encodeAndWrite() each time a fragment is cut; the distance from here to the
    // newest packet decides when the next cut is due.
    std::int64_t fragmentStart = 0; // packet time (samples) where the open fragment began

    AudioStreamDescription input; // what the resampler is set up for
    int outRate = 0;
    int outChannels = 0;
    // Doubles as the next frame's timestamp and as the length reported by recordedDuration(), so
    // it counts silence and the padding of a last frame too.
    std::int64_t nextPts = 0; // samples handed to the encoder

    bool haveExpected = false;   // whether expectedInputNs holds
    // End of the last timed buffer on the buffers' clock. It moves on even when the buffer's
    // frames were dropped, so a pause with an instant does not look like lost input.
    std::int64_t expectedInputNs = 0;

    // Spans of the buffers' clock whose samples are dropped: [from, to).
    struct Span {
        std::int64_t from;
        std::int64_t to;
    };
    // Spans are only added while the file is open and may overlap. Old ones stay, so a buffer
    // delivered late is still cut at the right place.
    std::vector<Span> excluded;
    bool pauseOpen = false; // the last span is a pause not resumed yet

    // The end is exclusive: with a span [100, 200) the frame at 100 is dropped and the one at 200
    // is written, so a resume instant belongs to the file again.
    bool isExcluded(std::int64_t ns) const
    {
        for (const Span& span : excluded)
            if (ns >= span.from && ns < span.to)
                return true;
        return false;
    }
    // Tells lost input from intended silence. Ranges that only touch do not overlap: a hole [100,
    // 300) before a pause starting at 300 still counts as a loss and is filled.
    bool overlapsExcluded(std::int64_t from, std::int64_t to) const
    {
        for (const Span& span : excluded)
            if (from < span.to && span.from < to)
                return true;
        return false;
    }

    bool failed = false;
    Error failure;

    // Planar conversion output, reused.
    std::vector<std::vector<float>> planes;
    std::vector<std::uint8_t*> planePointers;

    // Keeps only the first error. When cutFragment() fails inside the packet callback,
    // encodeAndWrite() calls this again with a plain EIO, which must not hide the original reason.
    // Returning false lets callers write return fail(...).
    bool fail(const Error& e)
    {
        if (!failed) {
            failed = true;
            failure = e;
        }
        return false;
    }

    // Scratch planes for one conversion or one block of silence. They grow and never shrink, which
    // avoids an allocation per buffer. The pointers are taken afresh each time because a resize
    // can move the storage, and they hold until the next call.
    std::uint8_t** outputPlanes(int samples)
    {
        planes.resize(std::size_t(outChannels));
        planePointers.resize(std::size_t(outChannels));
        for (int c = 0; c < outChannels; ++c) {
            if (planes[c].size() < std::size_t(samples))
                planes[c].resize(std::size_t(samples));
            planePointers[c] = reinterpret_cast<std::uint8_t*>(planes[c].data());
        }
        return planePointers.data();
    }

    // Does nothing while the format stays the same. On a change the old resampler is emptied
    // first, since its filter still holds samples that belong before the new ones; dropping it
    // straight away would lose them and shorten the timeline.
    bool configureResampler(const AudioStreamDescription& in)
    {
        if (resampler && in == input)
            return true;
        if (resampler && !flushResampler())
            return false;
        resampler.reset();
        AVChannelLayout inLayout{};
        av_channel_layout_default(&inLayout, in.channelsPerFrame);
        SwrContext* made = nullptr;
        int rc = swr_alloc_set_opts2(&made, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, outRate, &inLayout,
                                     AV_SAMPLE_FMT_FLT, int(in.sampleRate), 0, nullptr);
        resampler.reset(made);
        av_channel_layout_uninit(&inLayout);
        if (rc >= 0)
            rc = swr_init(resampler.get());
        if (rc < 0)
            return fail(ffmpegError(rc, QStringLiteral("The sound could not be converted for the file.")));
        input = in;
        return true;
    }

    // Converts interleaved input (null: what the resampler still holds) into the FIFO.
    bool convert(const float* samples, int frames)
    {
        // An upper bound that includes what the resampler already buffers, not the exact yield;
        // the number really produced comes from swr_convert() below.
        const int room = swr_get_out_samples(resampler.get(), frames);
        if (room <= 0)
            return true;
        std::uint8_t** out = outputPlanes(room);
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        const int made = swr_convert(resampler.get(), out, room, samples ? &in : nullptr, samples ? frames : 0);
        if (made < 0)
            return fail(ffmpegError(made, QStringLiteral("The sound could not be converted for the file.")));
        if (made > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(out), made) < made)
            return fail(ffmpegError(AVERROR(ENOMEM), QStringLiteral("Out of memory while writing the sound file.")));
        return true;
    }

    bool flushResampler() { return convert(nullptr, 0) && encodeFullFrames(); }

    bool writeSilence(std::int64_t samples)
    {
        // Works in blocks of at most 4096 and encodes after each, so that a gap of several seconds
        // does not pile up in the FIFO. 8820 samples go as 4096, 4096 and 628.
        while (samples > 0) {
            const int n = int(std::min<std::int64_t>(samples, 4096));
            std::uint8_t** out = outputPlanes(n);
            for (int c = 0; c < outChannels; ++c)
                std::fill_n(planes[c].begin(), n, 0.0f);
            if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(out), n) < n)
                return fail(ffmpegError(AVERROR(ENOMEM), QStringLiteral("Out of memory while writing the sound file.")));
            samples -= n;
            if (!encodeFullFrames())
                return false;
        }
        return true;
    }

    // Encodes `toEncode` (null: the end) and writes what the encoder gives back.
    bool encodeAndWrite(AVFrame* toEncode)
    {
        // The callback runs once for each packet the encoder releases, which may be none or
        // several for one frame, as encoders hold samples back. A negative return from it ends up
        // as a Writer failure.
        const ffmpeg::EncodeResult result =
            ffmpeg::encodeAndWrite(encoder.get(), toEncode, packet.get(), stream, [this](AVPacket* p) {
                // No time in the file is negative: the priming comes first.
                p->pts += priming;
                p->dts += priming;
                // Read before the write, because av_interleaved_write_frame() takes over the
                // packet's contents and leaves it blank.
                const std::int64_t at = p->dts;
                int rc = av_interleaved_write_frame(format.get(), p);
                // A write error sticks in the I/O context, and the muxer can report success
                // although its buffered bytes never got out, so both are checked.
                if (rc >= 0 && format->pb->error < 0)
                    rc = format->pb->error;
                if (rc < 0)
                    return rc;
                ++packetsWritten;
                // The packet just written still belongs to the fragment being closed. With a time
                // base of 1/44100 and packets of 1024 samples, the cut comes at the packet 45056
                // samples past the start, the first multiple of 1024 to reach 44100.
                if (double(at - fragmentStart) * av_q2d(stream->time_base) >= kFragmentSeconds) {
                    fragmentStart = at;
                    if (!cutFragment())
                        return AVERROR(EIO); // said what failed
                }
                return 0;
            });
        if (result.step == ffmpeg::EncodeResult::Step::Encoder)
            return fail(ffmpegError(result.code, QStringLiteral("The sound could not be encoded.")));
        if (result.step == ffmpeg::EncodeResult::Step::Writer)
            return fail(ffmpegError(result.code, QStringLiteral("The sound file could not be written.")));
        return true;
    }

    // What the muxer holds so far becomes a fragment in the file.
    bool cutFragment()
    {
        // A null packet asks the muxer to flush what it has collected. Only after that does
        // commit() get the packet count, so the count covers packets that have left the muxer.
        const int rc = av_write_frame(format.get(), nullptr);
        if (rc < 0)
            return fail(ffmpegError(rc, QStringLiteral("The sound file could not be written.")));
        if (!output.commit(packetsWritten))
            return fail(ffmpegError(AVERROR(output.errorCode()), QStringLiteral("The sound file could not be written.")));
        return true;
    }

    bool encode(int samples)
    {
        // A new buffer for every frame: the encoder may still hold a reference to the previous
        // one, so its memory cannot be written over.
        av_frame_unref(frame.get());
        frame->nb_samples = samples;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = outRate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        int rc = av_frame_get_buffer(frame.get(), 0);
        if (rc < 0)
            return fail(ffmpegError(rc, QStringLiteral("Out of memory while writing the sound file.")));
        const int got = av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), samples);
        for (int c = 0; c < outChannels && got < samples; ++c) // padding of a last frame
            std::fill(reinterpret_cast<float*>(frame->data[c]) + got, reinterpret_cast<float*>(frame->data[c]) + samples,
                      0.0f);
        // Timestamps are a plain running count of samples, not the buffers' times. That is what
        // closes the file over dropped spans without a hole.
        frame->pts = nextPts;
        nextPts += samples;
        return encodeAndWrite(frame.get());
    }

    // Leaves less than one frame in the FIFO for the next buffer to complete. An encoder that
    // names no frame size is fed 1024 samples at a time.
    bool encodeFullFrames()
    {
        const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        while (!failed && av_audio_fifo_size(fifo.get()) >= frameSize)
            if (!encode(frameSize))
                return false;
        return !failed;
    }

    // Order matters here: the resampler's tail goes into the FIFO, then the FIFO's remainder
    // becomes the last frame, and the null frame makes the encoder release its delayed packets. No
    // frame can be encoded after that.
    bool drain()
    {
        if (resampler && !flushResampler())
            return false;
        const int left = av_audio_fifo_size(fifo.get());
        if (left > 0) {
            // Encoders without this capability want a full last frame, so encode() is asked for
            // more than the FIFO holds and fills the rest with zeros. With 300 samples left and
            // frames of 1024, 724 are silence.
            const bool small = (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
            if (!encode(small ? left : encoder->frame_size))
                return false;
        }
        return encodeAndWrite(nullptr);
    }
};

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter()
{
    if (!isOpen())
        return;
    Error error;
    if (!finish(&error))
        systemLog(QStringLiteral("The sound file %1 was not completed: %2").arg(m_path, error.localizedDescription()),
                  LogLevel::Warning);
}

bool AudioFileWriter::open(const QString& path, const Settings& settings, Error* error)
{
    // Everything is prepared in a local State. Any early return destroys it and leaves m_state
    // null, so isOpen() stays false and open() can be tried again.
    quietFfmpegLog();
    if (isOpen()) {
        setError(error, ffmpegError(AVERROR(EBUSY), QStringLiteral("A sound file is already open.")));
        return false;
    }
    m_samplesEncoded.store(0);
    m_bytesWritten.store(0);
    m_firstSampleNs.store(kNoTime);
    m_paused = false;
    m_path = path;

    auto state = std::make_unique<State>();
    const QByteArray file = path.toUtf8();
    AVFormatContext* made = nullptr;
    int rc = avformat_alloc_output_context2(&made, nullptr, "ipod", file.constData());
    state->format.reset(made);
    if (rc < 0 || !state->format) {
        setError(error, ffmpegError(rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND,
                                    QStringLiteral("The sound file format is not available.")));
        return false;
    }

    if (settings.sampleRate <= 0 || settings.channels <= 0) {
        setError(error, ffmpegError(AVERROR_ENCODER_NOT_FOUND, QStringLiteral("The AAC encoder is not available.")));
        return false;
    }
    state->encoder =
        ffmpeg::openAacEncoder(settings.sampleRate, settings.channels, settings.bitRate, state->format.get(), &rc);
    if (rc == AVERROR_ENCODER_NOT_FOUND) {
        setError(error, ffmpegError(rc, QStringLiteral("The AAC encoder is not available.")));
        return false;
    }
    if (!state->encoder) {
        setError(error, ffmpegError(rc, QStringLiteral("The AAC encoder refused the sound settings.")));
        return false;
    }
    state->outRate = settings.sampleRate;
    state->outChannels = settings.channels;

    state->stream = avformat_new_stream(state->format.get(), nullptr);
    if (!state->stream) {
        setError(error, ffmpegError(AVERROR(ENOMEM), QStringLiteral("Out of memory while writing the sound file.")));
        return false;
    }
    // The muxer may choose another time base when the header is written, which is why the fragment
    // length is later computed from the stream's value and not from the sample rate.
    state->stream->time_base = state->encoder->time_base;
    avcodec_parameters_from_context(state->stream->codecpar, state->encoder.get());

    // AAC encoders emit some samples ahead of the real sound and stamp them with negative times.
    // Adding this delay to every packet brings the first one to zero; the mark records it so that
    // the true start stays known.
    state->priming = std::max(0, state->encoder->initial_padding);
    if (!state->output.open(path)) {
        setError(error, ffmpegError(AVERROR(state->output.errorCode()),
                                    QStringLiteral("The sound file \"%1\" could not be created.").arg(path)));
        return false;
    }
    state->format->pb = state->output.io();
    // Tells libavformat that the I/O context belongs to the caller, so it does not close it
    // itself.
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Written in fragments, each on disk soon after; the finish makes it a
    // regular file in place.
    AVDictionary* muxerOptions = nullptr;
    FragmentedMp4Output::prepareMuxer(state->format.get(), &muxerOptions);
    rc = avformat_write_header(state->format.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (rc >= 0 && state->format->pb->error < 0)
        rc = state->format->pb->error;
    // Tracks are numbered from 1 in the mark, while stream indexes start at 0. The entry has to be
    // in place before commitHeader() stores the mark.
    state->mark.zeroByTrack[std::uint32_t(state->stream->index + 1)] = state->priming;
    if (rc >= 0 && !state->output.commitHeader(state->mark))
        rc = AVERROR(state->output.errorCode());
    if (rc < 0) {
        state->output.discard();
        setError(error, ffmpegError(rc, QStringLiteral("The sound file \"%1\" could not be written.").arg(path)));
        return false;
    }

    state->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, 4096));
    state->frame = ffmpeg::makeFrame();
    state->packet = ffmpeg::makePacket();
    if (!state->fifo || !state->frame || !state->packet) {
        setError(error, ffmpegError(AVERROR(ENOMEM), QStringLiteral("Out of memory while writing the sound file.")));
        return false;
    }
    m_fileRate.store(settings.sampleRate);
    m_bytesWritten.store(avio_tell(state->format->pb));
    m_state = std::move(state);
    return true;
}

bool AudioFileWriter::append(const SampleBuffer& buffer, Error* error)
{
    if (!m_state) {
        setError(error, ffmpegError(AVERROR(EINVAL), QStringLiteral("No sound file is open.")));
        return false;
    }
    State& s = *m_state;
    if (s.failed) {
        setError(error, s.failure);
        return false;
    }
    const auto& chunk = buffer.audioChunk();
    // Buffers that carry no usable sound are not an error: true is returned and neither the
    // timeline nor the expected time changes.
    if (buffer.type() != MediaType::Audio || !chunk || chunk->frameCount <= 0 || !buffer.dataIsReady())
        return true;
    if (m_paused)
        return true;
    const AudioStreamDescription& in = chunk->format;
    // The samples are checked against the announced frames and channels because the conversion
    // below reads that many floats by raw pointer.
    if (in.sampleRate <= 0 || in.channelsPerFrame <= 0
        || chunk->samples.size() < std::size_t(chunk->frameCount) * std::size_t(in.channelsPerFrame))
        return true; // nothing that can be read

    bool ok = s.configureResampler(in);
    const int channels = in.channelsPerFrame;
    const MediaTime pts = buffer.presentationTimeStamp();
    // Without a time the buffer can be compared neither with the spans nor with the expected time,
    // so it is written whole and gap detection keeps its old state.
    if (!pts.isValid()) {
        ok = ok && s.convert(chunk->samples.data(), chunk->frameCount) && s.encodeFullFrames();
    } else {
        const std::int64_t startNs = pts.nanoseconds();
        // Each frame's time is computed from the buffer's start rather than by adding a rounded
        // step, so rounding does not add up along the buffer.
        const auto frameNs = [&](int i) { return startNs + std::int64_t(i * 1e9 / in.sampleRate); };
        const std::int64_t endNs = frameNs(chunk->frameCount);
        if (ok && s.haveExpected) {
            // Overlapping or slightly late buffers give a negative or small gap and are simply
            // appended. A gap of 200 ms in a 44100 Hz file becomes 200000000 * 44100 / 1000000000
            // = 8820 samples of silence. A hole that touches a dropped span is left closed.
            const std::int64_t gap = startNs - s.expectedInputNs;
            if (gap > kGapToFillNs && gap <= kLargestGapToFillNs && !s.overlapsExcluded(s.expectedInputNs, startNs))
                ok = s.writeSilence(gap * s.outRate / 1'000'000'000);
        }
        s.haveExpected = true;
        s.expectedInputNs = endNs;
        // The runs of frames outside the dropped spans.
        int i = 0;
        // Splits the buffer wherever it enters or leaves a dropped span. At 48000 Hz with a buffer
        // starting at 0 and a pause at 10 ms, frames 0 to 479 are written and 480 onward are
        // skipped.
        while (ok && i < chunk->frameCount) {
            const bool drop = s.isExcluded(frameNs(i));
            int j = i + 1;
            while (j < chunk->frameCount && s.isExcluded(frameNs(j)) == drop)
                ++j;
            if (!drop) {
                // The two further conditions keep a time from being stored as the file's zero once
                // samples without a time have gone ahead of it.
                if (m_firstSampleNs.load() == kNoTime && s.nextPts == 0 && av_audio_fifo_size(s.fifo.get()) == 0) {
                    m_firstSampleNs.store(frameNs(i));
                    // Where the file begins on the capture clock, for a
                    // recovery that lines it up with its recording; losing
                    // it costs only that.
                    s.mark.captureZeroNs = frameNs(i);
                    s.output.updateMark(s.mark);
                }
                ok = s.convert(chunk->samples.data() + std::size_t(i) * std::size_t(channels), j - i)
                    && s.encodeFullFrames();
            }
            i = j;
        }
    }
    if (!ok)
        setError(error, s.failure);
    // Published after failures too, so readers on other threads see how far the file got.
    m_samplesEncoded.store(s.nextPts);
    if (s.format->pb)
        m_bytesWritten.store(avio_tell(s.format->pb));
    return ok;
}

void AudioFileWriter::pause(const MediaTime& at)
{
    // Without an instant, or with no file open, only a flag is set and append() drops whole
    // buffers. With an instant an open-ended span is added, and a second such pause before the
    // resume changes nothing.
    if (!at.isValid() || !m_state) {
        m_paused = true;
        return;
    }
    if (m_state->pauseOpen)
        return;
    m_state->excluded.push_back({at.nanoseconds(), std::numeric_limits<std::int64_t>::max()});
    m_state->pauseOpen = true;
}

void AudioFileWriter::resume(const MediaTime& at)
{
    // Both kinds of pause can be active at once, and one resume ends both. The flagged kind also
    // forgets the expected time, because append() returned before it could update it.
    if (m_paused) {
        m_paused = false;
        // The jump over the pause is no loss: the file closes it.
        if (m_state)
            m_state->haveExpected = false;
    }
    if (m_state && m_state->pauseOpen) {
        // The later of pause start and last buffer end is used, so the span never ends before it
        // begins. If nothing came past the pause instant, the span is empty and drops nothing.
        State& st = *m_state;
        // Without an instant: from what comes next, i.e. the end of what came so far.
        st.excluded.back().to = at.isValid() ? at.nanoseconds()
                                             : std::max(st.excluded.back().from,
                                                        st.haveExpected ? st.expectedInputNs : st.excluded.back().from);
        st.pauseOpen = false;
    }
}

bool AudioFileWriter::isPaused() const
{
    return m_paused || (m_state && m_state->pauseOpen);
}

void AudioFileWriter::setStartTime(const MediaTime& at)
{
    if (m_state && at.isValid())
        m_state->excluded.push_back({std::numeric_limits<std::int64_t>::min(), at.nanoseconds()});
}

void AudioFileWriter::setEndTime(const MediaTime& at)
{
    if (m_state && at.isValid())
        m_state->excluded.push_back({at.nanoseconds(), std::numeric_limits<std::int64_t>::max()});
}

bool AudioFileWriter::finish(Error* error)
{
    if (!m_state) {
        setError(error, ffmpegError(AVERROR(EINVAL), QStringLiteral("No sound file is open.")));
        return false;
    }
    // Moving the state out first makes the writer closed on every path below, including failures,
    // and releases the muxer and encoder on return.
    std::unique_ptr<State> state = std::move(m_state);
    // After an earlier failure neither drain nor trailer is tried, since they would write behind a
    // broken end. The output is still finished below, which keeps the fragments already committed.
    bool ok = !state->failed && state->drain();
    m_samplesEncoded.store(state->nextPts);
    if (ok) {
        const int rc = av_write_trailer(state->format.get());
        if (rc < 0)
            ok = state->fail(ffmpegError(rc, QStringLiteral("The sound file could not be completed.")));
    }
    if (ok && !state->output.commit(state->packetsWritten))
        ok = state->fail(
            ffmpegError(AVERROR(state->output.errorCode()), QStringLiteral("The sound file could not be written.")));
    // Also after a failure: what reached the file is kept as a regular file.
    // A take without sound is an empty sound file.
    const RecordingFinish done = state->output.finish(true);
    // The size on disk replaces the running position, because finishing changes the file in place.
    // If finishing fails as well, fail() still reports the earlier error where there is one.
    if (done.outcome == RecordingFinish::Outcome::Finished)
        m_bytesWritten.store(qint64(done.fileSize));
    else
        ok = state->fail(ffmpegError(AVERROR(EIO), QStringLiteral("The sound file could not be completed: %1.").arg(done.error)));
    if (!ok)
        setError(error, state->failure);
    return ok;
}

MediaTime AudioFileWriter::firstSampleTime() const
{
    const std::int64_t ns = m_firstSampleNs.load();
    return ns == kNoTime ? MediaTime::invalid() : MediaTime::fromNanoseconds(ns);
}

MediaTime AudioFileWriter::recordedDuration() const
{
    // Works from atomics and not from State, so it can be read during an append and still answers
    // after finish(). The rate is 0 until a file has been opened.
    const int rate = m_fileRate.load();
    return rate > 0 ? MediaTime::make(m_samplesEncoded.load(), rate) : MediaTime::zero();
}

} // namespace platform
