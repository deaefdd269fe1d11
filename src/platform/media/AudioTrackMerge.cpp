/*
 * Mixes a separate sound track into a recording on a detached thread and puts the result in the
 * recording's place. AudioTrackMerge is the shared handle with status, progress, cancel flag and
 * completion; MergeJob does the work of one run and owns its files and codecs. The recording is
 * read once from front to back: its video packets are copied unchanged, its own audio is decoded,
 * and the track is read only as far as the mix needs. The original stays untouched until the
 * finished file has been synced and renamed over it, after which the track is deleted.
 */
#include "platform/media/AudioTrackMerge.h"
#include "platform/media/DescriptorOutput.h"
#include "platform/media/FfmpegLog.h"
#include "platform/media/FfmpegTools.h"
#include "platform/media/MergeAudioFeed.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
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
}

// The merge itself: its inputs opened, the output made beside the recording,
// the video copied packet by packet while both sounds are mixed and encoded
// (MergeAudioFeed.h), and the merged file put in the recording's place.

namespace platform {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isRegularFile(const QByteArray& path, struct stat* info)
{
    return ::stat(path.constData(), info) == 0 && S_ISREG(info->st_mode);
}

// The work of one merge: every FFmpeg object it opens is released when it ends.
class MergeJob {
public:
    // Cancel flag and progress are held by reference, so their owner has to outlive the job.
    // AudioTrackMerge ensures this by running the job as a local inside its own member function.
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
        // The layout can own memory, so it needs an explicit release. The path is empty once the
        // rename has succeeded; in every other outcome, cancelling included, the unfinished file
        // is deleted here.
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

    ffmpeg::InputFormat m_recording;
    ffmpeg::InputFormat m_track;
    int m_videoIndex = -1;
    // Stays -1 when the recording is silent. The mix then consists of the track alone and takes
    // its format.
    int m_ownAudioIndex = -1;
    int m_trackAudioIndex = -1;
    int64_t m_recordingSize = 0;
    mode_t m_recordingMode = 0644;

    merge::MergeTarget m_target;
    merge::AudioFeed m_ownAudio;
    merge::AudioFeed m_trackAudio;
    ffmpeg::CodecContext m_encoder; // opened with the output
    bool m_smallLastFrame = false;
    // Samples of mixed sound already encoded, counted from time 0. It is also the next frame's
    // timestamp, so it must advance by exactly what was mixed.
    int64_t m_samplesProduced = 0;
    std::vector<float> m_mixScratch;

    QByteArray m_temporaryPath; // removed unless the rename took it
    DescriptorOutput m_output;
    ffmpeg::OutputFormat m_out; // over m_output
    AVStream* m_outVideo = nullptr;
    AVStream* m_outAudio = nullptr;
    ffmpeg::Packet m_encoded = ffmpeg::makePacket();
};

// Checks everything that can be known before a file is created: both inputs readable, video in one
// and audio in the other, an encoder at hand, and decoders that deliver the common mix format.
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
    // The mask keeps the permission bits and drops the file type, so that the value can be handed
    // to fchmod() later.
    m_recordingMode = info.st_mode & 07777;
    struct stat trackInfo {};
    if (!isRegularFile(track, &trackInfo)) {
        *error = QStringLiteral("The microphone track %1 does not exist.").arg(m_trackPath);
        return false;
    }

    AVFormatContext* opened = nullptr;
    int result = avformat_open_input(&opened, recording.constData(), nullptr, nullptr);
    // The handle takes the context before the result is looked at. On failure
    // avformat_open_input() has freed it and left a null pointer, so nothing is released twice.
    m_recording.reset(opened);
    if (result >= 0)
        result = avformat_find_stream_info(m_recording.get(), nullptr);
    if (result < 0) {
        *error = QStringLiteral("The recording %1 cannot be read (%2).").arg(m_recordingPath, ffmpegErrorText(result));
        return false;
    }
    m_videoIndex = av_find_best_stream(m_recording.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoIndex < 0) {
        *error = QStringLiteral("The recording %1 has no video.").arg(m_recordingPath);
        return false;
    }
    // The video is passed as the related stream, so that audio belonging to the same programme is
    // preferred. A missing audio stream is no error, and the error code is folded into plain -1.
    m_ownAudioIndex = av_find_best_stream(m_recording.get(), AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
    if (m_ownAudioIndex < 0)
        m_ownAudioIndex = -1;

    opened = nullptr;
    result = avformat_open_input(&opened, track.constData(), nullptr, nullptr);
    m_track.reset(opened);
    if (result >= 0)
        result = avformat_find_stream_info(m_track.get(), nullptr);
    if (result < 0) {
        *error = QStringLiteral("The microphone track %1 cannot be read (%2).").arg(m_trackPath, ffmpegErrorText(result));
        return false;
    }
    m_trackAudioIndex = av_find_best_stream(m_track.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_trackAudioIndex < 0) {
        *error = QStringLiteral("The microphone track %1 holds no audio.").arg(m_trackPath);
        return false;
    }

    // The mix takes the recording's audio format, else the track's.
    const AVCodec* encoder = ffmpeg::aacEncoder();
    if (!encoder) {
        *error = QStringLiteral("No AAC encoder is available.");
        return false;
    }
    const AVCodecParameters* reference = m_ownAudioIndex >= 0
                                             ? m_recording->streams[m_ownAudioIndex]->codecpar
                                             : m_track->streams[m_trackAudioIndex]->codecpar;
    if (reference->sample_rate <= 0) {
        *error = QStringLiteral("The audio of %1 has no sample rate.")
                     .arg(m_ownAudioIndex >= 0 ? m_recordingPath : m_trackPath);
        return false;
    }
    // The encoder may not support the reference rate or layout as it stands, so both are chosen
    // with it in view. Both decoders are then opened for this one target, which lets the mix add
    // samples index by index.
    m_target.sampleRate = merge::chooseSampleRate(encoder, reference->sample_rate);
    merge::chooseLayout(encoder, reference->ch_layout, &m_target.layout);

    QString why;
    if (m_ownAudioIndex >= 0 && !merge::openDecoder(m_ownAudio, m_recording.get(), m_ownAudioIndex, m_target, &why)) {
        *error = QStringLiteral("The recording %1: %2.").arg(m_recordingPath, why);
        return false;
    }
    if (!merge::openDecoder(m_trackAudio, m_track.get(), m_trackAudioIndex, m_target, &why)) {
        *error = QStringLiteral("The microphone track %1: %2.").arg(m_trackPath, why);
        return false;
    }
    // Nanoseconds become samples of the mix: an offset of 1500000000 ns at 48000 Hz is 72000
    // samples. av_rescale() avoids the overflow that a plain 64-bit multiplication could run into.
    m_trackAudio.startOffset = av_rescale(m_trackOffsetNs, m_target.sampleRate, 1000000000);
    // Only the streams we read are demuxed.
    for (unsigned i = 0; i < m_recording->nb_streams; ++i)
        if (int(i) != m_videoIndex && int(i) != m_ownAudioIndex)
            m_recording->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned i = 0; i < m_track->nb_streams; ++i)
        if (int(i) != m_trackAudioIndex)
            m_track->streams[i]->discard = AVDISCARD_ALL;

    m_smallLastFrame = (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    return true;
}

bool MergeJob::openOutput(QString* error)
{
    // A new file of our own beside the recording, never an existing one.
    const QFileInfo recording(m_recordingPath);
    QByteArray pattern = QFile::encodeName(recording.absolutePath() + QLatin1Char('/') + recording.completeBaseName()
                                           + QStringLiteral("-merge-XXXXXX.mp4"));
    // The 4 is the length of the ".mp4" suffix behind the X's, which mkostemps() replaces inside
    // the pattern itself. Being in the recording's own folder, the file can later take its place
    // by a rename, which does not work across file systems.
    m_output.fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (m_output.fd < 0) {
        *error = QStringLiteral("The merged file cannot be created beside %1 (%2).")
                     .arg(m_recordingPath, errnoText(errno));
        return false;
    }
    // From here on the destructor removes the file, whichever later step fails.
    m_temporaryPath = pattern;
    // The merged file takes the recording's place, so it takes its permissions too.
    ::fchmod(m_output.fd, m_recordingMode);
    if (!m_output.open()) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }

    AVFormatContext* made = nullptr;
    int result = avformat_alloc_output_context2(&made, nullptr, "mp4", nullptr);
    m_out.reset(made);
    if (result < 0) {
        *error = QStringLiteral("The MPEG-4 writer is not available (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    m_out->pb = m_output.io;
    av_dict_copy(&m_out->metadata, m_recording->metadata, 0);

    const AVStream* inVideo = m_recording->streams[m_videoIndex];
    m_outVideo = avformat_new_stream(m_out.get(), nullptr);
    m_outAudio = m_outVideo ? avformat_new_stream(m_out.get(), nullptr) : nullptr;
    // The audio stream is only requested when the video stream exists, so this one null check
    // covers both allocations.
    if (!m_outAudio || avcodec_parameters_copy(m_outVideo->codecpar, inVideo->codecpar) < 0) {
        *error = QStringLiteral("Out of memory.");
        return false;
    }
    // The tag comes from the input's container and may not be valid in MPEG-4; zero lets the muxer
    // pick the one that fits the codec.
    m_outVideo->codecpar->codec_tag = 0;
    m_outVideo->time_base = inVideo->time_base;
    m_outVideo->avg_frame_rate = inVideo->avg_frame_rate;
    m_outVideo->r_frame_rate = inVideo->r_frame_rate;
    m_outVideo->sample_aspect_ratio = inVideo->sample_aspect_ratio;
    m_outVideo->disposition = inVideo->disposition;
    av_dict_copy(&m_outVideo->metadata, inVideo->metadata, 0);
    // Stream side data can hold such things as a display matrix, without which a rotated picture
    // would lose its orientation. It is copied into memory that the new stream owns.
    for (int i = 0; i < inVideo->nb_side_data; ++i) {
        const AVPacketSideData& side = inVideo->side_data[i];
        if (uint8_t* data = av_stream_new_side_data(m_outVideo, side.type, side.size))
            std::memcpy(data, side.data, side.size);
    }

    // Opened before the header is written, because the header needs the codec parameters taken
    // from the encoder just below.
    m_encoder = ffmpeg::openAacEncoder(m_target.sampleRate, m_target.layout, AudioTrackMerge::kAudioBitRate, m_out.get(),
                                       &result);
    if (!m_encoder) {
        *error = QStringLiteral("The AAC encoder cannot be opened (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    avcodec_parameters_from_context(m_outAudio->codecpar, m_encoder.get());
    m_outAudio->time_base = m_encoder->time_base;
    if (m_ownAudioIndex >= 0)
        av_dict_copy(&m_outAudio->metadata, m_recording->streams[m_ownAudioIndex]->metadata, 0);

    result = avformat_write_header(m_out.get(), nullptr);
    if (result < 0) {
        *error = QStringLiteral("The merged file cannot be written (%1).").arg(ffmpegErrorText(result));
        return false;
    }
    return true;
}

// A null frame marks the end and brings out the packets the encoder still holds; it is sent once,
// after the final mixing pass. The two failing steps get separate messages, so that a full disk is
// not reported as an encoder fault.
bool MergeJob::encodeFrame(AVFrame* frame, QString* error)
{
    const ffmpeg::EncodeResult result = ffmpeg::encodeAndWrite(
        m_encoder.get(), frame, m_encoded.get(), m_outAudio,
        [this](AVPacket* packet) { return av_interleaved_write_frame(m_out.get(), packet); });
    if (result.step == ffmpeg::EncodeResult::Step::Encoder)
        *error = QStringLiteral("The mixed audio cannot be encoded (%1).").arg(ffmpegErrorText(result.code));
    else if (result.step == ffmpeg::EncodeResult::Step::Writer)
        *error = QStringLiteral("The merged file cannot be written (%1).").arg(ffmpegErrorText(result.code));
    return result.ok();
}

// Advances the track by one of its audio packets, skipping other streams. At the end of the file a
// null packet drains the decoder. One packet need not yield a full frame, so produceAudio() calls
// this in a loop.
bool MergeJob::pullTrack(QString* error)
{
    ffmpeg::Packet holder = ffmpeg::makePacket();
    for (;;) {
        int result = av_read_frame(m_track.get(), holder.get());
        if (result == AVERROR_EOF) {
            result = merge::decodePacket(m_trackAudio, nullptr, m_target);
        } else if (result >= 0) {
            if (holder.get()->stream_index != m_trackAudioIndex) {
                av_packet_unref(holder.get());
                continue;
            }
            result = merge::decodePacket(m_trackAudio, holder.get(), m_target);
            av_packet_unref(holder.get());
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
    ffmpeg::Frame holder = ffmpeg::makeFrame();
    AVFrame* frame = holder.get();
    while (m_samplesProduced < limit) {
        // With a limit of 2500 and frames of 1024, two full frames are made and 452 samples
        // remain. They wait for more video in an ordinary pass, and become the last frame in the
        // final one.
        const int count = int(std::min<int64_t>(frameSize, limit - m_samplesProduced));
        if (count < frameSize && !final)
            return true;
        // The recording is read by copyVideoAndMix(), so missing samples there mean going back for
        // more packets. The track has no other reader and is pulled on demand below, which also
        // keeps little of it in memory.
        if (m_ownAudioIndex >= 0 && !m_ownAudio.ended && m_ownAudio.available() < count)
            return true;
        while (!m_trackAudio.ended && m_trackAudio.available() < count)
            if (!pullTrack(error))
                return false;

        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_target.sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &m_target.layout);
        // Allocated at full size even for a short last frame, so that the padding exists if the
        // encoder needs it; the count is set to its final value after mixing.
        frame->nb_samples = frameSize;
        if (av_frame_get_buffer(frame, 0) < 0) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        auto* const* mix = reinterpret_cast<float* const*>(frame->extended_data);
        // av_frame_get_buffer() does not clear the memory, and addFeedTo() adds to what is there.
        // The zeros are also what is heard where a source has no samples.
        for (int c = 0; c < channels; ++c)
            std::fill_n(mix[c], frameSize, 0.0f);
        if (m_ownAudioIndex >= 0)
            merge::addFeedTo(m_ownAudio, mix, count, channels, m_mixScratch);
        merge::addFeedTo(m_trackAudio, mix, count, channels, m_mixScratch);
        // Two sources at full level can add up to more than full scale, for example 0.8 + 0.5 =
        // 1.3, which is limited to 1.0.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                mix[c][i] = std::clamp(mix[c][i], -1.0f, 1.0f);
        // A short last frame when the encoder takes one; else it is padded with silence.
        frame->nb_samples = m_smallLastFrame ? count : frameSize;
        frame->pts = m_samplesProduced;
        if (!encodeFrame(frame, error))
            return false;
        // Counts the mixed samples and not the padding, so the loop ends exactly at the limit.
        m_samplesProduced += count;
    }
    return true;
}

bool MergeJob::copyVideoAndMix(QString* error)
{
    const AVStream* inVideo = m_recording->streams[m_videoIndex];
    const AVRational sampleTime{1, m_target.sampleRate};
    // The smallest value stands for no timed video packet seen yet. It gives a limit of 0 samples,
    // so no sound is made before the first picture.
    int64_t videoEnd = std::numeric_limits<int64_t>::min(); // in the video's time base
    // The sound is made as long as the video: an end of 270000 in a time base of 1/90000 is 3 s,
    // or 144000 samples at 48000 Hz. Longer audio in either source is cut there.
    auto videoEndSamples = [&] {
        return videoEnd == std::numeric_limits<int64_t>::min() ? 0
                                                                : std::max<int64_t>(0, av_rescale_q(videoEnd, inVideo->time_base, sampleTime));
    };

    ffmpeg::Packet holder = ffmpeg::makePacket();
    AVPacket* packet = holder.get();
    for (;;) {
        // Looked at once per packet, so a cancel takes effect quickly. No error text is set, and
        // run() reads the flag to tell this from a failure.
        if (m_cancelled.load())
            return false;
        int result = av_read_frame(m_recording.get(), packet);
        if (result == AVERROR_EOF)
            break;
        if (result < 0) {
            *error = QStringLiteral("The recording %1 cannot be read (%2).").arg(m_recordingPath, ffmpegErrorText(result));
            return false;
        }
        if (packet->stream_index == m_videoIndex) {
            const int64_t start = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            // Packets arrive in decoding order, so with reordered frames the latest one need not
            // end last; the maximum is what counts.
            if (start != AV_NOPTS_VALUE)
                videoEnd = std::max(videoEnd, start + std::max<int64_t>(0, packet->duration));
            // The time base asked for in openOutput() is only a wish that the muxer may change
            // when it writes the header, so the times are converted to the one it settled on.
            av_packet_rescale_ts(packet, inVideo->time_base, m_outVideo->time_base);
            packet->stream_index = m_outVideo->index;
            packet->pos = -1;
            result = av_interleaved_write_frame(m_out.get(), packet);
            if (result < 0) {
                *error = QStringLiteral("The merged file cannot be written (%1).").arg(ffmpegErrorText(result));
                return false;
            }
        } else if (packet->stream_index == m_ownAudioIndex) {
            result = merge::decodePacket(m_ownAudio, packet, m_target);
            if (result < 0) {
                *error = QStringLiteral("The audio of the recording %1 cannot be decoded (%2).")
                             .arg(m_recordingPath, ffmpegErrorText(result));
                return false;
            }
        }
        // After a successful write the packet is already blank and this does nothing; for audio
        // and other packets it frees the data before the next read.
        av_packet_unref(packet);
        // Called after every packet so that sound follows the video closely. Encoding it all at
        // the end would make the interleaving muxer queue the video packets meanwhile.
        if (!produceAudio(videoEndSamples(), false, error))
            return false;
        if (m_recordingSize > 0 && m_recording->pb) {
            // The demuxer may step back a little between tracks: never report less.
            const double read = double(avio_tell(m_recording->pb)) / double(m_recordingSize);
            // Held below 1 because the final mixing pass, the sync and the rename are still to
            // come. AudioTrackMerge::run() reports 1 once the merge has completed.
            const float value = float(std::clamp(read, 0.0, 0.99));
            if (value > m_progress.load())
                m_progress.store(value);
        }
    }
    if (videoEnd == std::numeric_limits<int64_t>::min()) {
        *error = QStringLiteral("The recording %1 has no video.").arg(m_recordingPath);
        return false;
    }
    // A null packet gets the last samples out of the decoder before the final pass counts what is
    // available.
    if (m_ownAudioIndex >= 0 && !m_ownAudio.ended && merge::decodePacket(m_ownAudio, nullptr, m_target) < 0) {
        *error = QStringLiteral("The audio of the recording %1 cannot be decoded.").arg(m_recordingPath);
        return false;
    }
    // Lifts the wait in produceAudio(): whatever the recording's audio lacks up to the end of the
    // video now stays silent in the mix.
    m_ownAudio.ended = true;
    if (!produceAudio(videoEndSamples(), true, error) || !encodeFrame(nullptr, error))
        return false;
    const int result = av_write_trailer(m_out.get());
    avio_flush(m_output.io);
    // The trailer can look successful while bytes are still in the I/O buffer. After the flush the
    // context's sticky error shows any write that failed along the way.
    if (result < 0 || m_output.io->error < 0) {
        *error = QStringLiteral("The merged file cannot be written (%1).")
                     .arg(ffmpegErrorText(result < 0 ? result : m_output.io->error));
        return false;
    }
    return true;
}

// The order protects the recording: the data is synced and the file closed before the rename, and
// the track is removed only after the rename. A failure up to the rename leaves both inputs as
// they were.
bool MergeJob::commit(QString* error)
{
    if (::fsync(m_output.fd) != 0) {
        *error = QStringLiteral("The merged file cannot be saved (%1).").arg(errnoText(errno));
        return false;
    }
    const int fd = m_output.fd;
    // Cleared before the close, so that m_output no longer names a descriptor that is gone,
    // whichever way close() ends.
    m_output.fd = -1;
    if (::close(fd) != 0) {
        *error = QStringLiteral("The merged file cannot be saved (%1).").arg(errnoText(errno));
        return false;
    }
    // The last moment at which a cancel counts. Once the rename is done the merge runs to its end
    // and reports Completed.
    if (m_cancelled.load())
        return false;
    const QByteArray recording = QFile::encodeName(m_recordingPath);
    if (::rename(m_temporaryPath.constData(), recording.constData()) != 0) {
        *error = QStringLiteral("The merged file cannot replace %1 (%2).").arg(m_recordingPath, errnoText(errno));
        return false;
    }
    // The name no longer exists after the rename, and emptying it keeps the destructor from
    // unlinking anything.
    m_temporaryPath.clear();
    // Make the rename itself durable before the track goes.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_recordingPath).absolutePath());
    // Syncing the folder is an extra: if it cannot be opened, the merge still counts as done.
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
    // Here a set cancel flag decides the status even when an error text was written as well.
    if (!copyVideoAndMix(error))
        return m_cancelled.load() ? AudioTrackMerge::Status::Cancelled : AudioTrackMerge::Status::Failed;
    // An error text means that saving really failed, so a cancel arriving at the same time does
    // not disguise it. Only the silent return before the rename counts as cancelled.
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
    // One object performs one merge. A later call returns at once, and its completion is never
    // called.
    if (m_started.exchange(true))
        return;
    // Set before the thread exists, so a caller sees Merging as soon as start() returns and cannot
    // overwrite a result the thread has already stored.
    m_status.store(Status::Merging);
    // The thread is detached and holds a shared pointer to the object, so the caller may drop its
    // own reference while the merge runs. This needs an object already owned by a shared_ptr, as
    // create() returns.
    std::thread([self = shared_from_this(), completion = std::move(completion)]() mutable {
        self->run(std::move(completion));
    }).detach();
}

void AudioTrackMerge::cancel()
{
    // Only raises a flag and returns at once. The job looks at it before opening anything, between
    // packets and just before the rename.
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
    // Returns only after the completion has run, as m_finished is set behind it. It therefore
    // blocks forever if called from the completion itself, or if start() is never called.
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
        // Stored before the status, so whoever sees a final status also finds its error text.
        m_error = result == Status::Completed ? QString() : error;
    }
    m_status.store(result);
    // Runs on the merge thread with no lock held, so it may call errorDescription() without a
    // deadlock.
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
    // The offset is read once, when the merge begins; later changes have no effect. The job is
    // destroyed on return, so its temporary file is gone before the result is published.
    MergeJob job(m_recordingPath, m_trackPath, m_trackOffsetNs.load(), m_cancelled, m_progress);
    return job.run(error);
}

} // namespace platform
