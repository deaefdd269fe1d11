#include "platform/media/AudioTrackMerge.h"
#include "platform/media/FfmpegLog.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace platform {

namespace {

constexpr int kOutputBufferBytes = 256 * 1024;

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// --- Owners of FFmpeg objects --------------------------------------------------------

struct InputFile {
    AVFormatContext* context = nullptr;
    ~InputFile() { avformat_close_input(&context); }
};

struct PacketHolder {
    AVPacket* packet = av_packet_alloc();
    ~PacketHolder() { av_packet_free(&packet); }
};

struct FrameHolder {
    AVFrame* frame = av_frame_alloc();
    ~FrameHolder() { av_frame_free(&frame); }
};

// The output goes through our own descriptor, so that it can be created
// exclusively, flushed to disk and renamed.
struct DescriptorOutput {
    int fd = -1;
    AVIOContext* io = nullptr;

    static int writePacket(void* opaque, uint8_t* buffer, int size)
    {
        const int fd = static_cast<DescriptorOutput*>(opaque)->fd;
        int done = 0;
        while (done < size) {
            const ssize_t written = ::write(fd, buffer + done, size_t(size - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return AVERROR(errno);
            }
            done += int(written);
        }
        return size;
    }
    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        const int fd = static_cast<DescriptorOutput*>(opaque)->fd;
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
        }
        whence &= ~AVSEEK_FORCE;
        const off_t position = ::lseek(fd, off_t(offset), whence);
        return position < 0 ? AVERROR(errno) : int64_t(position);
    }

    bool open()
    {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
        if (!buffer)
            return false;
        io = avio_alloc_context(buffer, kOutputBufferBytes, 1, this, nullptr, &writePacket, &seek);
        if (!io) {
            av_free(buffer);
            return false;
        }
        return true;
    }
    ~DescriptorOutput()
    {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

struct OutputFile {
    AVFormatContext* context = nullptr;
    ~OutputFile()
    {
        if (context)
            context->pb = nullptr; // owned by DescriptorOutput
        avformat_free_context(context);
    }
};

struct Target {
    int sampleRate = 0;
    AVChannelLayout layout{};
    int channels() const { return layout.nb_channels; }
};

// One decoded audio source, resampled to the target format, placed at its
// own times plus `startOffset`. Samples before time 0 are dropped; a source
// that starts after time 0 is preceded by silence.
struct AudioFeed {
    AVFormatContext* format = nullptr; // not owned
    int streamIndex = -1;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    FrameHolder decoded;
    std::vector<float> scratch;
    bool placed = false;
    int64_t startOffset = 0; // target samples
    int64_t leadingSilence = 0;
    int64_t samplesToDrop = 0;
    bool ended = false;

    ~AudioFeed()
    {
        av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&decoder);
    }

    int64_t available() const { return leadingSilence + (fifo ? av_audio_fifo_size(fifo) : 0); }
};

bool openDecoder(AudioFeed& feed, AVFormatContext* format, int streamIndex, const Target& target, QString* error)
{
    feed.format = format;
    feed.streamIndex = streamIndex;
    AVStream* stream = format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        *error = QStringLiteral("no decoder for its audio");
        return false;
    }
    feed.decoder = avcodec_alloc_context3(codec);
    if (!feed.decoder || avcodec_parameters_to_context(feed.decoder, stream->codecpar) < 0) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    feed.decoder->pkt_timebase = stream->time_base;
    const int result = avcodec_open2(feed.decoder, codec, nullptr);
    if (result < 0) {
        *error = QStringLiteral("its audio cannot be decoded (%1)").arg(ffmpegErrorText(result));
        return false;
    }
    feed.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, target.channels(), 8192);
    if (!feed.fifo) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    return true;
}

// Resamples a decoded frame (or drains the resampler when `frame` is null)
// into the feed's queue.
int pushFrame(AudioFeed& feed, const AVFrame* frame, const Target& target)
{
    if (!feed.resampler) {
        if (!frame)
            return 0;
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        AVChannelLayout outLayout{};
        av_channel_layout_copy(&outLayout, &target.layout);
        int result = swr_alloc_set_opts2(&feed.resampler, &outLayout, AV_SAMPLE_FMT_FLTP, target.sampleRate,
                                         &inLayout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (result < 0)
            return result;
        if ((result = swr_init(feed.resampler)) < 0)
            return result;
    }
    if (frame && !feed.placed) {
        feed.placed = true;
        const int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        int64_t offset = feed.startOffset;
        if (pts != AV_NOPTS_VALUE) {
            const AVRational timeBase = feed.format->streams[feed.streamIndex]->time_base;
            offset += av_rescale_q(pts, timeBase, AVRational{1, target.sampleRate});
        }
        if (offset > 0)
            feed.leadingSilence = offset;
        else
            feed.samplesToDrop = -offset;
    }

    const int inSamples = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(feed.resampler, inSamples);
    if (capacity <= 0)
        return 0;
    const int channels = target.channels();
    feed.scratch.resize(size_t(capacity) * size_t(channels));
    std::vector<uint8_t*> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] = reinterpret_cast<uint8_t*>(feed.scratch.data() + size_t(c) * size_t(capacity));
    const int converted = swr_convert(feed.resampler, planes.data(), capacity,
                                      frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (converted < 0)
        return converted;

    int skip = int(std::min<int64_t>(feed.samplesToDrop, converted));
    feed.samplesToDrop -= skip;
    const int keep = converted - skip;
    if (keep <= 0)
        return 0;
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] += size_t(skip) * sizeof(float);
    const int written = av_audio_fifo_write(feed.fifo, reinterpret_cast<void**>(planes.data()), keep);
    return written < keep ? AVERROR(ENOMEM) : 0;
}

// Sends a packet (null: end of stream) to the decoder and queues what comes out.
int decodePacket(AudioFeed& feed, const AVPacket* packet, const Target& target)
{
    int result = avcodec_send_packet(feed.decoder, packet);
    if (result < 0 && result != AVERROR_EOF)
        return result;
    for (;;) {
        result = avcodec_receive_frame(feed.decoder, feed.decoded.frame);
        if (result == AVERROR(EAGAIN))
            return 0;
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            return result;
        result = pushFrame(feed, feed.decoded.frame, target);
        av_frame_unref(feed.decoded.frame);
        if (result < 0)
            return result;
    }
    // End of stream: drain the resampler.
    result = pushFrame(feed, nullptr, target);
    feed.ended = true;
    return result;
}

// Adds up to `count` samples of the feed to the mix, from its start.
void addFeedTo(AudioFeed& feed, float* const* mix, int count, int channels, std::vector<float>& scratch)
{
    const int take = int(std::min<int64_t>(count, feed.available()));
    const int silence = int(std::min<int64_t>(feed.leadingSilence, take));
    feed.leadingSilence -= silence;
    const int samples = take - silence;
    if (samples <= 0)
        return;
    scratch.resize(size_t(samples) * size_t(channels));
    std::vector<void*> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[size_t(c)] = scratch.data() + size_t(c) * size_t(samples);
    const int read = av_audio_fifo_read(feed.fifo, planes.data(), samples);
    for (int c = 0; c < channels; ++c) {
        const float* from = static_cast<const float*>(planes[size_t(c)]);
        float* to = mix[c] + silence;
        for (int i = 0; i < read; ++i)
            to[i] += from[i];
    }
}

int chooseSampleRate(const AVCodec* encoder, int wanted)
{
    if (!encoder->supported_samplerates)
        return wanted;
    int best = 0;
    for (const int* rate = encoder->supported_samplerates; *rate; ++rate) {
        if (*rate == wanted)
            return wanted;
        if (!best || std::abs(*rate - wanted) < std::abs(best - wanted))
            best = *rate;
    }
    return best ? best : wanted;
}

void chooseLayout(const AVCodec* encoder, const AVChannelLayout& wanted, AVChannelLayout* chosen)
{
    AVChannelLayout candidate{};
    if (wanted.order == AV_CHANNEL_ORDER_UNSPEC || wanted.nb_channels == 0)
        av_channel_layout_default(&candidate, std::max(1, wanted.nb_channels));
    else
        av_channel_layout_copy(&candidate, &wanted);
    if (encoder->ch_layouts) {
        bool supported = false;
        for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout)
            supported = supported || av_channel_layout_compare(layout, &candidate) == 0;
        if (!supported) {
            const int channels = candidate.nb_channels;
            av_channel_layout_uninit(&candidate);
            av_channel_layout_default(&candidate, channels);
            bool defaultSupported = false;
            for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels; ++layout)
                defaultSupported = defaultSupported || av_channel_layout_compare(layout, &candidate) == 0;
            if (!defaultSupported) {
                av_channel_layout_uninit(&candidate);
                av_channel_layout_default(&candidate, 2);
            }
        }
    }
    *chosen = candidate;
}

bool isRegularFile(const QByteArray& path, struct stat* info)
{
    return ::stat(path.constData(), info) == 0 && S_ISREG(info->st_mode);
}

// The work of one merge: every FFmpeg object it opens is released when it ends.
class MergeJob {
public:
    MergeJob(const QString& recordingPath, const QString& trackPath, int64_t trackOffsetNs,
             const std::atomic<bool>& cancelled, std::atomic<float>& progress)
        : m_recordingPath(recordingPath)
        , m_trackPath(trackPath)
        , m_trackOffsetNs(trackOffsetNs)
        , m_cancelled(cancelled)
        , m_progress(progress)
    {
    }
    ~MergeJob()
    {
        avcodec_free_context(&m_encoder);
        av_channel_layout_uninit(&m_target.layout);
        if (!m_temporaryPath.isEmpty())
            ::unlink(m_temporaryPath.constData());
    }

    AudioTrackMerge::Status run(QString* error);

private:
    AudioTrackMerge::Status fail(QString* error, const QString& text)
    {
        *error = text;
        return AudioTrackMerge::Status::Failed;
    }
    bool openInputs(QString* error);
    bool openOutput(QString* error);
    bool copyVideoAndMix(QString* error);
    bool produceAudio(int64_t limit, bool final, QString* error);
    bool pullTrack(QString* error);
    bool encodeFrame(AVFrame* frame, QString* error);
    bool commit(QString* error);

    const QString m_recordingPath;
    const QString m_trackPath;
    const int64_t m_trackOffsetNs;
    const std::atomic<bool>& m_cancelled;
    std::atomic<float>& m_progress;

    InputFile m_recording;
    InputFile m_track;
    int m_videoIndex = -1;
    int m_ownAudioIndex = -1;
    int m_trackAudioIndex = -1;
    int64_t m_recordingSize = 0;
    mode_t m_recordingMode = 0644;

    Target m_target;
    AudioFeed m_ownAudio;
    AudioFeed m_trackAudio;
    AVCodecContext* m_encoder = nullptr;
    bool m_smallLastFrame = false;
    int64_t m_samplesProduced = 0;
    std::vector<float> m_mixScratch;

    QByteArray m_temporaryPath; // removed unless the rename took it
    DescriptorOutput m_output;
    OutputFile m_out;
    AVStream* m_outVideo = nullptr;
    AVStream* m_outAudio = nullptr;
    PacketHolder m_encoded;
};

bool MergeJob::openInputs(QString* error)
{
    quietFfmpegLog();
    const QByteArray recording = QFile::encodeName(m_recordingPath);
    const QByteArray track = QFile::encodeName(m_trackPath);
    struct stat info {};
    if (!isRegularFile(recording, &info)) {
        *error = QStringLiteral("The recording %1 is not a file that can be read.").arg(m_recordingPath);
        return false;
    }
    m_recordingSize = int64_t(info.st_size);
    m_recordingMode = info.st_mode & 07777;
    struct stat trackInfo {};
    if (!isRegularFile(track, &trackInfo)) {
        *error = QStringLiteral("The microphone track %1 does not exist.").arg(m_trackPath);
        return false;
    }

    int result = avformat_open_input(&m_recording.context, recording.constData(), nullptr, nullptr);
    if (result >= 0)
        result = avformat_find_stream_info(m_recording.context, nullptr);
    if (result < 0) {
        *error = QStringLiteral("The recording %1 cannot be read (%2).").arg(m_recordingPath, ffmpegErrorText(result));
        return false;
    }
    m_videoIndex = av_find_best_stream(m_recording.context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoIndex < 0) {
        *error = QStringLiteral("The recording %1 has no video.").arg(m_recordingPath);
        return false;
    }
    m_ownAudioIndex = av_find_best_stream(m_recording.context, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
    if (m_ownAudioIndex < 0)
        m_ownAudioIndex = -1;

    result = avformat_open_input(&m_track.context, track.constData(), nullptr, nullptr);
    if (result >= 0)
        result = avformat_find_stream_info(m_track.context, nullptr);
    if (result < 0) {
        *error = QStringLiteral("The microphone track %1 cannot be read (%2).").arg(m_trackPath, ffmpegErrorText(result));
        return false;
    }
    m_trackAudioIndex = av_find_best_stream(m_track.context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_trackAudioIndex < 0) {
        *error = QStringLiteral("The microphone track %1 holds no audio.").arg(m_trackPath);
        return false;
    }

    // The mix takes the recording's audio format, else the track's.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) {
        *error = QStringLiteral("No AAC encoder is available.");
        return false;
    }
    const AVCodecParameters* reference = m_ownAudioIndex >= 0
                                             ? m_recording.context->streams[m_ownAudioIndex]->codecpar
                                             : m_track.context->streams[m_trackAudioIndex]->codecpar;
    if (reference->sample_rate <= 0) {
        *error = QStringLiteral("The audio of %1 has no sample rate.")
                     .arg(m_ownAudioIndex >= 0 ? m_recordingPath : m_trackPath);
        return false;
    }
    m_target.sampleRate = chooseSampleRate(encoder, reference->sample_rate);
    chooseLayout(encoder, reference->ch_layout, &m_target.layout);

    QString why;
    if (m_ownAudioIndex >= 0 && !openDecoder(m_ownAudio, m_recording.context, m_ownAudioIndex, m_target, &why)) {
        *error = QStringLiteral("The recording %1: %2.").arg(m_recordingPath, why);
        return false;
    }
    if (!openDecoder(m_trackAudio, m_track.context, m_trackAudioIndex, m_target, &why)) {
        *error = QStringLiteral("The microphone track %1: %2.").arg(m_trackPath, why);
        return false;
    }
    m_trackAudio.startOffset = av_rescale(m_trackOffsetNs, m_target.sampleRate, 1000000000);
    // Only the streams we read are demuxed.
    for (unsigned i = 0; i < m_recording.context->nb_streams; ++i)
        if (int(i) != m_videoIndex && int(i) != m_ownAudioIndex)
            m_recording.context->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned i = 0; i < m_track.context->nb_streams; ++i)
        if (int(i) != m_trackAudioIndex)
            m_track.context->streams[i]->discard = AVDISCARD_ALL;

    m_encoder = avcodec_alloc_context3(encoder);
    if (!m_encoder) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = m_target.sampleRate;
    av_channel_layout_copy(&m_encoder->ch_layout, &m_target.layout);
    m_encoder->bit_rate = AudioTrackMerge::kAudioBitRate;
    m_encoder->time_base = AVRational{1, m_target.sampleRate};
    m_smallLastFrame = (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    return true;
}

bool MergeJob::openOutput(QString* error)
{
    // A new file of our own beside the recording, never an existing one.
    const QFileInfo recording(m_recordingPath);
    QByteArray pattern = QFile::encodeName(recording.absolutePath() + QLatin1Char('/') + recording.completeBaseName()
                                           + QStringLiteral("-merge-XXXXXX.mp4"));
    m_output.fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (m_output.fd < 0) {
        *error = QStringLiteral("The merged file cannot be created beside %1 (%2).")
                     .arg(m_recordingPath, errnoText(errno));
        return false;
    }
    m_temporaryPath = pattern;
    // The merged file takes the recording's place, so it takes its permissions too.
    ::fchmod(m_output.fd, m_recordingMode);
    if (!m_output.open()) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }

    int result = avformat_alloc_output_context2(&m_out.context, nullptr, "mp4", nullptr);
    if (result < 0) {
        *error = QStringLiteral("The MPEG-4 writer is not available (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    m_out.context->pb = m_output.io;
    av_dict_copy(&m_out.context->metadata, m_recording.context->metadata, 0);

    const AVStream* inVideo = m_recording.context->streams[m_videoIndex];
    m_outVideo = avformat_new_stream(m_out.context, nullptr);
    m_outAudio = m_outVideo ? avformat_new_stream(m_out.context, nullptr) : nullptr;
    if (!m_outAudio || avcodec_parameters_copy(m_outVideo->codecpar, inVideo->codecpar) < 0) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    m_outVideo->codecpar->codec_tag = 0;
    m_outVideo->time_base = inVideo->time_base;
    m_outVideo->avg_frame_rate = inVideo->avg_frame_rate;
    m_outVideo->r_frame_rate = inVideo->r_frame_rate;
    m_outVideo->sample_aspect_ratio = inVideo->sample_aspect_ratio;
    m_outVideo->disposition = inVideo->disposition;
    av_dict_copy(&m_outVideo->metadata, inVideo->metadata, 0);
    for (int i = 0; i < inVideo->nb_side_data; ++i) {
        const AVPacketSideData& side = inVideo->side_data[i];
        if (uint8_t* data = av_stream_new_side_data(m_outVideo, side.type, side.size))
            std::memcpy(data, side.data, side.size);
    }

    if (m_out.context->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(m_encoder, m_encoder->codec, nullptr);
    if (result < 0) {
        *error = QStringLiteral("The AAC encoder cannot be opened (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    avcodec_parameters_from_context(m_outAudio->codecpar, m_encoder);
    m_outAudio->time_base = m_encoder->time_base;
    if (m_ownAudioIndex >= 0)
        av_dict_copy(&m_outAudio->metadata, m_recording.context->streams[m_ownAudioIndex]->metadata, 0);

    result = avformat_write_header(m_out.context, nullptr);
    if (result < 0) {
        *error = QStringLiteral("The merged file cannot be written (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    return true;
}

bool MergeJob::encodeFrame(AVFrame* frame, QString* error)
{
    int result = avcodec_send_frame(m_encoder, frame);
    if (result < 0) {
        *error = QStringLiteral("The mixed audio cannot be encoded (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    for (;;) {
        result = avcodec_receive_packet(m_encoder, m_encoded.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            *error = QStringLiteral("The mixed audio cannot be encoded (%1).").arg(ffmpegErrorText(result));
            return false;
        }
        av_packet_rescale_ts(m_encoded.packet, m_encoder->time_base, m_outAudio->time_base);
        m_encoded.packet->stream_index = m_outAudio->index;
        result = av_interleaved_write_frame(m_out.context, m_encoded.packet);
        if (result < 0) {
            *error = QStringLiteral("The merged file cannot be written (%1).").arg(ffmpegErrorText(result));
            return false;
        }
    }
}

bool MergeJob::pullTrack(QString* error)
{
    PacketHolder holder;
    for (;;) {
        int result = av_read_frame(m_track.context, holder.packet);
        if (result == AVERROR_EOF) {
            result = decodePacket(m_trackAudio, nullptr, m_target);
        } else if (result >= 0) {
            if (holder.packet->stream_index != m_trackAudioIndex) {
                av_packet_unref(holder.packet);
                continue;
            }
            result = decodePacket(m_trackAudio, holder.packet, m_target);
            av_packet_unref(holder.packet);
        }
        if (result < 0) {
            *error = QStringLiteral("The microphone track %1 cannot be decoded (%2).").arg(m_trackPath, ffmpegErrorText(result));
            return false;
        }
        return true;
    }
}

// Mixes and encodes audio up to `limit` samples from time 0. Outside the final
// pass only whole frames are made, and only as far as the recording's own
// audio has been read.
bool MergeJob::produceAudio(int64_t limit, bool final, QString* error)
{
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    const int channels = m_target.channels();
    FrameHolder holder;
    AVFrame* frame = holder.frame;
    while (m_samplesProduced < limit) {
        const int count = int(std::min<int64_t>(frameSize, limit - m_samplesProduced));
        if (count < frameSize && !final)
            return true;
        if (m_ownAudioIndex >= 0 && !m_ownAudio.ended && m_ownAudio.available() < count)
            return true;
        while (!m_trackAudio.ended && m_trackAudio.available() < count)
            if (!pullTrack(error))
                return false;

        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_target.sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &m_target.layout);
        frame->nb_samples = frameSize;
        if (av_frame_get_buffer(frame, 0) < 0) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        auto* const* mix = reinterpret_cast<float* const*>(frame->extended_data);
        for (int c = 0; c < channels; ++c)
            std::fill_n(mix[c], frameSize, 0.0f);
        if (m_ownAudioIndex >= 0)
            addFeedTo(m_ownAudio, mix, count, channels, m_mixScratch);
        addFeedTo(m_trackAudio, mix, count, channels, m_mixScratch);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                mix[c][i] = std::clamp(mix[c][i], -1.0f, 1.0f);
        // A short last frame when the encoder takes one; else it is padded with silence.
        frame->nb_samples = m_smallLastFrame ? count : frameSize;
        frame->pts = m_samplesProduced;
        if (!encodeFrame(frame, error))
            return false;
        m_samplesProduced += count;
    }
    return true;
}

bool MergeJob::copyVideoAndMix(QString* error)
{
    const AVStream* inVideo = m_recording.context->streams[m_videoIndex];
    const AVRational sampleTime{1, m_target.sampleRate};
    int64_t videoEnd = std::numeric_limits<int64_t>::min(); // in the video's time base
    auto videoEndSamples = [&] {
        return videoEnd == std::numeric_limits<int64_t>::min() ? 0
                                                                : std::max<int64_t>(0, av_rescale_q(videoEnd, inVideo->time_base, sampleTime));
    };

    PacketHolder holder;
    AVPacket* packet = holder.packet;
    for (;;) {
        if (m_cancelled.load())
            return false;
        int result = av_read_frame(m_recording.context, packet);
        if (result == AVERROR_EOF)
            break;
        if (result < 0) {
            *error = QStringLiteral("The recording %1 cannot be read (%2).").arg(m_recordingPath, ffmpegErrorText(result));
            return false;
        }
        if (packet->stream_index == m_videoIndex) {
            const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (start != AV_NOPTS_VALUE)
                videoEnd = std::max(videoEnd, start + std::max<int64_t>(0, packet->duration));
            av_packet_rescale_ts(packet, inVideo->time_base, m_outVideo->time_base);
            packet->stream_index = m_outVideo->index;
            packet->pos = -1;
            result = av_interleaved_write_frame(m_out.context, packet);
            if (result < 0) {
                *error = QStringLiteral("The merged file cannot be written (%1).").arg(ffmpegErrorText(result));
                return false;
            }
        } else if (packet->stream_index == m_ownAudioIndex) {
            result = decodePacket(m_ownAudio, packet, m_target);
            if (result < 0) {
                *error = QStringLiteral("The audio of the recording %1 cannot be decoded (%2).")
                             .arg(m_recordingPath, ffmpegErrorText(result));
                return false;
            }
        }
        av_packet_unref(packet);
        if (!produceAudio(videoEndSamples(), false, error))
            return false;
        if (m_recordingSize > 0 && m_recording.context->pb) {
            // The demuxer may step back a little between tracks: never report less.
            const double read = double(avio_tell(m_recording.context->pb)) / double(m_recordingSize);
            const float value = float(std::clamp(read, 0.0, 0.99));
            if (value > m_progress.load())
                m_progress.store(value);
        }
    }
    if (videoEnd == std::numeric_limits<int64_t>::min()) {
        *error = QStringLiteral("The recording %1 has no video.").arg(m_recordingPath);
        return false;
    }
    if (m_ownAudioIndex >= 0 && !m_ownAudio.ended && decodePacket(m_ownAudio, nullptr, m_target) < 0) {
        *error = QStringLiteral("The audio of the recording %1 cannot be decoded.").arg(m_recordingPath);
        return false;
    }
    m_ownAudio.ended = true;
    if (!produceAudio(videoEndSamples(), true, error) || !encodeFrame(nullptr, error))
        return false;
    const int result = av_write_trailer(m_out.context);
    avio_flush(m_output.io);
    if (result < 0 || m_output.io->error < 0) {
        *error = QStringLiteral("The merged file cannot be written (%1).")
                     .arg(ffmpegErrorText(result < 0 ? result : m_output.io->error));
        return false;
    }
    return true;
}

bool MergeJob::commit(QString* error)
{
    if (::fsync(m_output.fd) != 0) {
        *error = QStringLiteral("The merged file cannot be saved (%1).").arg(errnoText(errno));
        return false;
    }
    const int fd = m_output.fd;
    m_output.fd = -1;
    if (::close(fd) != 0) {
        *error = QStringLiteral("The merged file cannot be saved (%1).").arg(errnoText(errno));
        return false;
    }
    if (m_cancelled.load())
        return false;
    const QByteArray recording = QFile::encodeName(m_recordingPath);
    if (::rename(m_temporaryPath.constData(), recording.constData()) != 0) {
        *error = QStringLiteral("The merged file cannot replace %1 (%2).").arg(m_recordingPath, errnoText(errno));
        return false;
    }
    m_temporaryPath.clear();
    // Make the rename itself durable before the track goes.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_recordingPath).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    ::unlink(QFile::encodeName(m_trackPath).constData());
    return true;
}

AudioTrackMerge::Status MergeJob::run(QString* error)
{
    if (m_cancelled.load())
        return AudioTrackMerge::Status::Cancelled;
    if (!openInputs(error) || !openOutput(error))
        return AudioTrackMerge::Status::Failed;
    if (!copyVideoAndMix(error))
        return m_cancelled.load() ? AudioTrackMerge::Status::Cancelled : AudioTrackMerge::Status::Failed;
    if (!commit(error))
        return m_cancelled.load() && error->isEmpty() ? AudioTrackMerge::Status::Cancelled
                                                      : AudioTrackMerge::Status::Failed;
    return AudioTrackMerge::Status::Completed;
}

} // namespace

// --- AudioTrackMerge -------------------------------------------------------------------

std::shared_ptr<AudioTrackMerge> AudioTrackMerge::create(const QString& recordingPath, const QString& trackPath)
{
    return std::shared_ptr<AudioTrackMerge>(new AudioTrackMerge(recordingPath, trackPath));
}

AudioTrackMerge::AudioTrackMerge(QString recordingPath, QString trackPath)
    : m_recordingPath(std::move(recordingPath))
    , m_trackPath(std::move(trackPath))
{
}

AudioTrackMerge::~AudioTrackMerge() = default;

void AudioTrackMerge::start(Completion completion)
{
    if (m_started.exchange(true))
        return;
    m_status.store(Status::Merging);
    std::thread([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->run(std::move(completion));
    }).detach();
}

void AudioTrackMerge::cancel()
{
    m_cancelled.store(true);
}

QString AudioTrackMerge::errorDescription() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AudioTrackMerge::waitUntilFinished()
{
    std::unique_lock lock(m_mutex);
    m_finishedChanged.wait(lock, [this] { return m_finished; });
}

void AudioTrackMerge::run(Completion completion)
{
    QString error;
    Status result = merge(&error);
    if (result == Status::Cancelled && error.isEmpty())
        error = QStringLiteral("The merge was cancelled.");
    if (result == Status::Completed)
        m_progress.store(1.0f);
    {
        std::lock_guard lock(m_mutex);
        m_error = result == Status::Completed ? QString() : error;
    }
    m_status.store(result);
    if (completion)
        completion(result, error);
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_finishedChanged.notify_all();
}

AudioTrackMerge::Status AudioTrackMerge::merge(QString* error)
{
    MergeJob job(m_recordingPath, m_trackPath, m_trackOffsetNs.load(), m_cancelled, m_progress);
    return job.run(error);
}

} // namespace platform
