#include "platform/media/Mp4AssetWriter.h"
#include "platform/media/BgrxToYuv.h"
#include "platform/media/FfmpegLog.h"
#include "platform/media/FfmpegTools.h"
#include "platform/media/FragmentedMp4Output.h"
#include "platform/media/H264Encoder.h"
#include "platform/media/UnchangedBlocks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

namespace platform {

namespace {

// Enough to ride out an encoder hiccup (the first frames at 3840x2160 take
// a tenth of a second each) without holding many frames (a 1080p frame is
// 3 MB, a 2160p one 12 MB): a quarter of a second, 8 frames at least.
constexpr int kMinQueuedVideo = 8;
constexpr double kQueuedVideoSeconds = 0.25;
// Sound waits behind the pictures being encoded and is never given up for
// them: sound dropped at the queue is a hole in it, and the runs after it
// would play early. It is bounded by its length, not by its buffers: the
// live mix gives out a run each time a device delivers, and a busy machine
// delivers a few frames at a time, so a count of runs held a few
// milliseconds of sound where the encoder took a tenth of a second.
constexpr std::int64_t kMaxQueuedAudioNs = 10'000'000'000;
// Video times in the file: about 90 kHz, a whole number of ticks a frame.
constexpr int kVideoTicksPerSecond = 90000;
constexpr int kAacFrameSize = 1024;
// A fragment is cut after this much media: what a crash can cost at most,
// besides the frames still inside the encoder. With video, every fragment
// begins with a keyframe, so a fragment lost to damage costs only its own
// pictures, and this is also the keyframe interval. Each keyframe costs a
// whole picture again, which on a screen is most of the stream (a still
// desktop of text with a clock at 1080p, 8 Mbit/s: 2.0 Mbit/s with x264's
// own keyframes every 250 frames, 3.7 with one every 2 s, 7.1 every
// second); on moving content 2 s cost 3 % more bytes than x264's own, 1 s
// 7 % (bench/keyframe_bench).
constexpr double kFragmentSeconds = 2.0;
// Without a keyframe to begin the next fragment (no picture came, the
// video stalled) a fragment is cut all the same once it holds this much.
constexpr double kMostFragmentSeconds = 2.0 * kFragmentSeconds;
// A frame whose picture equals the one before is not encoded again: it is
// written as a copy of it (a still screen costs next to nothing). Ticks the
// source missed are filled with copies too, so that the file has a frame at
// every tick of its constant rate; a gap longer than this (a stalled
// source) is not filled, the picture before simply lasts.
constexpr double kMostCopiedSeconds = 10.0;
// x264 holds a picture until the next comes (to know how long it stands),
// and its copies wait with it: where the screen stands still, the picture
// goes through the encoder again after this long, so that what the file
// holds is never further behind (and the time's bits refine the picture).
constexpr double kMostHeldSeconds = 1.0;

int even(int value)
{
    return value & ~1;
}

// The cores this process may run on (an affinity mask counts, as in a
// container or under taskset).
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// x264's threads for a picture size and rate. Each slice thread costs CPU of
// its own (at 1080p30 seven slice threads took about 40 % more CPU than
// two), but one thread alone keeps up with 1080p30 only about one and a
// half times over, too little on a busy machine: two threads at 1080p30,
// one more for each 40 million pixels a second beyond. A slice thread only
// works while a frame is encoded, so a large picture may take all cores but
// one (the grab and its conversion need that one), and 8 at most: 7 at
// 2160p60 on 8 cores, where 4 lost more than half of the frames (7: 1 %).
int encoderThreads(int width, int height, double fps)
{
    constexpr double kPixelsPerThread = 40e6; // a second
    const int wanted = int(std::lround(double(width) * double(height) * fps / kPixelsPerThread));
    const int most = std::clamp(usableCores() - 1, 2, 8);
    return std::clamp(wanted, 2, most);
}

// How long an audio buffer plays (0 for one that holds no sound).
std::int64_t audioLengthNs(const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    if (!chunk || chunk->frameCount <= 0 || chunk->format.sampleRate <= 0)
        return 0;
    return std::int64_t(double(chunk->frameCount) * 1e9 / chunk->format.sampleRate);
}

} // namespace

struct Mp4AssetWriter::State {
    explicit State(QString p)
        : path(std::move(p))
    {
    }
    ~State() { release(); }

    const QString path;

    // Configuration: set before startWriting, read-only afterwards.
    bool hasVideo = false;
    bool hasAudio = false;
    VideoSettings video;
    AudioSettings audio;

    std::atomic<int> status{Unknown};
    int maxQueuedVideo = kMinQueuedVideo; // set before writing
    std::atomic<std::int64_t> videoFrames{0};
    std::atomic<std::int64_t> videoFramesCopied{0}; // frames written as copies of the picture before

    // Guards the queue, the counts, error, finishing/cancelling and completion.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<SampleBuffer> queue;
    int queuedVideo = 0;
    std::int64_t queuedAudioNs = 0; // the length of the sound queued
    QString error;
    bool finishing = false;
    bool cancelling = false;
    Completion completion;

    std::thread thread;

    // FFmpeg state: the starting thread sets it up, then only the writer thread
    // uses it until that thread has ended.
    FragmentedMp4Output output;
    ffmpeg::OutputFormat format; // over output's I/O
    std::unique_ptr<H264Encoder> videoEncoder;
    ffmpeg::CodecContext audioCodec;
    AVStream* videoStream = nullptr; // format's
    AVStream* audioStream = nullptr; // format's
    ffmpeg::Frame picture;
    // The last picture encoded came from a frame as it is (I420 of the
    // encoder's size): a following frame's unchanged blocks are its blocks.
    bool lastEncodedAsIs = false;
    std::vector<std::uint8_t> everyBlockUnchanged; // for a picture encoded again
    ffmpeg::Frame audioFrame;
    ffmpeg::AudioFifo fifo;
    ffmpeg::Packet packet;
    mp4::RecordingMark mark; // as in the file
    std::uint64_t packetsMuxed = 0;
    double fragmentStartSeconds = 0.0; // in file time, of the fragment's first packet
    double lastMuxedSeconds = 0.0;
    bool videoInFragment = false;
    std::int64_t audioShift = 0;       // the AAC encoder's priming, added to audio times
    // The frame rate's grid: frame k of the file is at k * videoFrameTicks
    // in videoTimescale ticks a second (both whole: a frame is a whole
    // number of ticks).
    int videoTimescale = kVideoTicksPerSecond;
    std::int64_t videoFrameTicks = 0;
    std::atomic<int> fileState{int(FileState::None)};
    std::vector<std::uint8_t> scaled; // BGRX at the encoder size, for frames of another size
    std::vector<std::vector<float>> planes;

    MediaTime sessionStart = MediaTime::invalid();
    std::int64_t lastVideoPts = -1; // the last frame's place on the grid
    bool havePicture = false;
    // The source's number of the last frame whose picture is the one last
    // encoded (that frame, or one that came on unchanged after it).
    std::uint64_t pictureSequence = 0;
    std::int64_t lastEncodedPts = -1;    // the last picture given to the encoder
    std::int64_t mostHeldTicks = 0;      // in the video timescale
    // The first picture a fragment's length after the picture the current
    // fragment began with is encoded as a keyframe, and the fragment is cut
    // just before that keyframe's packet (in decode order, as it leaves the
    // encoder): each fragment decodes on its own. Copies are not x264's
    // frames, so the keyframes go by time, not by x264's count.
    std::int64_t fragmentTicks = 0;
    std::int64_t fragmentStartPts = -1;
    bool keyframeAsked = false; // on its way through the encoder
    // Each video packet waits for the next one: its duration is the time
    // until then, so a frame that stands for a still stretch lasts that long
    // in the file (also across fragments, whose times follow the durations).
    ffmpeg::Packet heldVideo;
    bool haveHeldVideo = false;
    // The last frame given (encoded or copied): a keyframe due in a still
    // stretch encodes it again.
    std::shared_ptr<const VideoFrame> lastFrame;
    // The fragment is cut once the buffer in hand is written, without
    // waiting for a keyframe: no video, or a fragment that held too much.
    bool cutDue = false;
    bool audioStarted = false;
    std::int64_t nextAudioPts = 0; // pts of the fifo's first sample, in samples

    void release()
    {
        format.reset(); // lets go of the output's I/O first
        output.close();
        videoEncoder.reset();
        audioCodec.reset();
        picture.reset();
        audioFrame.reset();
        fifo.reset();
        packet.reset();
        heldVideo.reset();
    }

    void fail(const QString& description)
    {
        std::lock_guard lock(mutex);
        if (error.isEmpty())
            error = description;
        status.store(Failed);
    }

    bool open(double expectedFrameRate);
    void run();
    bool writeVideo(const SampleBuffer& buffer);
    bool writeAudio(const SampleBuffer& buffer);
    // The frame as the encoder's input: BGRX converted (or scaled) into the
    // picture; I420 of the encoder size handed over as it is.
    AVFrame* encoderInput(const std::shared_ptr<const VideoFrame>& frame, ffmpeg::Frame& wrapped);
    bool convert(const VideoFrame& frame);
    int writePacket(AVPacket* packet, AVStream* stream);
    bool writeHeldVideo(std::int64_t endPts);
    bool encodeAudioFrames(bool flushAll);
    // Encodes a run of sound (null: the end of the stream) and writes what
    // the AAC encoder gives back, shifted by its priming.
    bool encodeAudio(AVFrame* frame);
    // Encodes a picture (null: the end of the stream) and writes what the
    // encoder gives back.
    bool encodeVideo(const AVFrame* input, std::int64_t pts, bool keyframe, const std::uint8_t* unchanged);
    int takeVideoPacket(AVPacket* p);
    // Writes the packets the encoder has ready.
    bool writeVideoPackets();
    // A copy of the picture before at `pts`.
    bool encodeCopy(std::int64_t pts);
    // The last frame given encoded again at `pts`, as a keyframe is due.
    bool encodeRepeat(std::int64_t pts);
    // A keyframe is to begin the next fragment.
    bool keyframeDue(std::int64_t pts) const;
    // `unchanged`: the blocks equal in the picture encoded last, or null.
    // A keyframe, which begins a fragment, when one is due.
    bool encodePicture(AVFrame* input, std::int64_t pts, const std::uint8_t* unchanged);
    // What the muxer holds becomes a fragment in the file; the next one
    // begins at `nextStartSeconds`.
    bool cutFragment(double nextStartSeconds);
    bool finish();
    void finishFile();
    bool checkIo(const char* what);
    // Once the session's start is known: it goes into the file's mark.
    void markCaptureZero();
};

bool Mp4AssetWriter::State::open(double expectedFrameRate)
{
    AVFormatContext* made = nullptr;
    int rc = avformat_alloc_output_context2(&made, nullptr, "mp4", nullptr);
    format.reset(made);
    if (rc < 0 || !format) {
        fail(QStringLiteral("Could not make an MPEG-4 file: %1").arg(ffmpegErrorText(rc)));
        return false;
    }
    packet = ffmpeg::makePacket();
    heldVideo = ffmpeg::makePacket();

    if (hasVideo) {
        const double fps = expectedFrameRate > 0.5 && expectedFrameRate < 1000.0 ? expectedFrameRate : 30.0;
        const AVRational frameRate = av_d2q(fps, 100000);
        // num/den frames a second: a timescale of num * m ticks makes a
        // frame den * m ticks, m chosen for about 90 kHz.
        const int perNum = std::max(1, int(std::lround(double(kVideoTicksPerSecond) / frameRate.num)));
        videoTimescale = frameRate.num * perNum;
        videoFrameTicks = std::int64_t(frameRate.den) * perNum;
        maxQueuedVideo = std::max(kMinQueuedVideo, int(std::ceil(kQueuedVideoSeconds * fps)));
        mostHeldTicks = std::llround(kMostHeldSeconds * videoTimescale);
        fragmentTicks = std::llround(kFragmentSeconds * videoTimescale);
        H264Encoder::Settings settings;
        settings.width = video.width;
        settings.height = video.height;
        settings.frameRateNum = frameRate.num;
        settings.frameRateDen = frameRate.den;
        settings.timeScale = videoTimescale;
        settings.bitRate = video.bitRate;
        settings.threads = encoderThreads(video.width, video.height, fps);
        videoEncoder = std::make_unique<H264Encoder>();
        QString why;
        if (!videoEncoder->open(settings, &why)) {
            fail(QStringLiteral("Could not open the H.264 encoder: %1").arg(why));
            return false;
        }
        everyBlockUnchanged.assign(UnchangedBlocks::blockCount(video.width, video.height), 1);
        videoStream = avformat_new_stream(format.get(), nullptr);
        AVCodecParameters* par = videoStream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_H264;
        par->format = AV_PIX_FMT_YUV420P;
        par->width = video.width;
        par->height = video.height;
        par->bit_rate = video.bitRate;
        const auto& headers = videoEncoder->headers();
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) {
            fail(QStringLiteral("Out of memory for the video stream"));
            return false;
        }
        std::memcpy(par->extradata, headers.data(), headers.size());
        par->extradata_size = int(headers.size());
        videoStream->time_base = AVRational{1, videoTimescale};
        videoStream->avg_frame_rate = frameRate;

        picture = ffmpeg::makeFrame();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = video.width;
        picture->height = video.height;
        if (av_frame_get_buffer(picture.get(), 0) < 0) {
            fail(QStringLiteral("Out of memory for the video picture"));
            return false;
        }
    }

    if (hasAudio) {
        const int rate = static_cast<int>(std::lround(audio.sampleRate));
        audioCodec = ffmpeg::openAacEncoder(rate, audio.channels, audio.bitRate, format.get(), &rc);
        if (rc == AVERROR_ENCODER_NOT_FOUND) {
            fail(QStringLiteral("The AAC encoder is not available"));
            return false;
        }
        if (!audioCodec) {
            fail(QStringLiteral("Could not open the AAC encoder for %1 channels at %2 Hz: %3")
                     .arg(audio.channels)
                     .arg(rate)
                     .arg(ffmpegErrorText(rc)));
            return false;
        }
        audioStream = avformat_new_stream(format.get(), nullptr);
        avcodec_parameters_from_context(audioStream->codecpar, audioCodec.get());
        audioStream->time_base = audioCodec->time_base;
        // The encoder's first packet comes that much before the first sample:
        // shifted by it, no time in the file is negative.
        audioShift = std::max(0, audioCodec->initial_padding);

        const int frameSize = audioCodec->frame_size > 0 ? audioCodec->frame_size : kAacFrameSize;
        fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audio.channels, frameSize * 4));
        audioFrame = ffmpeg::makeFrame();
        audioFrame->format = AV_SAMPLE_FMT_FLTP;
        audioFrame->sample_rate = rate;
        av_channel_layout_copy(&audioFrame->ch_layout, &audioCodec->ch_layout);
        audioFrame->nb_samples = frameSize;
        if (!fifo || av_frame_get_buffer(audioFrame.get(), 0) < 0) {
            fail(QStringLiteral("Out of memory for the audio frames"));
            return false;
        }
        planes.assign(audio.channels, {});
    }

    if (!output.open(path)) {
        fail(QStringLiteral("Could not open the output file \"%1\": %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(output.errorCode()))));
        return false;
    }
    format->pb = output.io();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Fragments while recording; the regular index at the end comes from the
    // finish, in place (no "+faststart").
    AVDictionary* muxerOptions = nullptr;
    FragmentedMp4Output::prepareMuxer(format.get(), &muxerOptions);
    rc = avformat_write_header(format.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (rc < 0) {
        fail(QStringLiteral("Could not write the file header: %1").arg(ffmpegErrorText(rc)));
        return false;
    }
    mark = mp4::RecordingMark();
    // Track IDs follow the streams: video first.
    if (videoStream)
        mark.zeroByTrack[std::uint32_t(videoStream->index + 1)] = 0;
    if (audioStream)
        mark.zeroByTrack[std::uint32_t(audioStream->index + 1)] = audioShift;
    if (!output.commitHeader(mark)) {
        fail(QStringLiteral("Could not write the file header: %1").arg(output.errorText()));
        return false;
    }
    fileState.store(int(FileState::Unfinished));
    return checkIo("write the file header");
}

void Mp4AssetWriter::State::markCaptureZero()
{
    if (mark.captureZeroNs || !sessionStart.isValid())
        return;
    mark.captureZeroNs = sessionStart.nanoseconds();
    // A mark that could not be rewritten only loses the lining up at a
    // recovery; the recording goes on.
    output.updateMark(mark);
}

bool Mp4AssetWriter::State::checkIo(const char* what)
{
    if (format && format->pb && format->pb->error < 0) {
        fail(QStringLiteral("Could not %1: %2").arg(QString::fromLatin1(what), ffmpegErrorText(format->pb->error)));
        return false;
    }
    return true;
}

bool Mp4AssetWriter::State::encodeAudio(AVFrame* frame)
{
    const ffmpeg::EncodeResult result =
        ffmpeg::encodeAndWrite(audioCodec.get(), frame, packet.get(), audioStream, [&](AVPacket* p) {
            p->pts += audioShift;
            p->dts += audioShift;
            return writePacket(p, audioStream);
        });
    if (result.step == ffmpeg::EncodeResult::Step::Encoder)
        fail(QStringLiteral("Encoding failed: %1").arg(ffmpegErrorText(result.code)));
    return result.ok(); // a write failure has said what failed
}

bool Mp4AssetWriter::State::encodeVideo(const AVFrame* input, std::int64_t pts, bool keyframe,
                                        const std::uint8_t* unchanged)
{
    bool ok = false;
    if (input) {
        H264Encoder::Picture in;
        for (int i = 0; i < 3; ++i) {
            in.planes[i] = input->data[i];
            in.strides[i] = input->linesize[i];
        }
        ok = videoEncoder->encode(in, pts, keyframe, unchanged);
    } else {
        ok = videoEncoder->finish();
    }
    if (!ok) {
        fail(QStringLiteral("Encoding failed: the H.264 encoder took no more pictures"));
        return false;
    }
    return writeVideoPackets();
}

bool Mp4AssetWriter::State::writeVideoPackets()
{
    while (videoEncoder->takePacket(packet.get())) {
        av_packet_rescale_ts(packet.get(), AVRational{1, videoTimescale}, videoStream->time_base);
        packet->stream_index = videoStream->index;
        const int rc = takeVideoPacket(packet.get());
        av_packet_unref(packet.get());
        if (rc < 0)
            return false; // the write has said what failed
    }
    return true;
}

int Mp4AssetWriter::State::takeVideoPacket(AVPacket* p)
{
    // The packet before this one now knows how long it lasts.
    if (haveHeldVideo) {
        heldVideo->duration = std::max<std::int64_t>(1, p->dts - heldVideo->dts);
        haveHeldVideo = false;
        const int rc = writePacket(heldVideo.get(), videoStream);
        av_packet_unref(heldVideo.get());
        if (rc < 0)
            return rc;
    }
    // The keyframe asked for begins the next fragment.
    if (keyframeAsked && (p->flags & AV_PKT_FLAG_KEY)) {
        keyframeAsked = false;
        if (videoInFragment && !cutFragment(double(p->dts) * av_q2d(videoStream->time_base)))
            return AVERROR(EIO);
    }
    av_packet_move_ref(heldVideo.get(), p);
    haveHeldVideo = true;
    return 0;
}

// The last video packet, lasting until `endPts` (the end of the last frame
// the writer was given, encoded or not).
bool Mp4AssetWriter::State::writeHeldVideo(std::int64_t endPts)
{
    if (!haveHeldVideo)
        return true;
    haveHeldVideo = false;
    heldVideo->duration = std::max<std::int64_t>(1, endPts - heldVideo->dts);
    const int rc = writePacket(heldVideo.get(), videoStream);
    av_packet_unref(heldVideo.get());
    return rc >= 0;
}

int Mp4AssetWriter::State::writePacket(AVPacket* p, AVStream* stream)
{
    const bool isVideo = stream == videoStream;
    if (p->dts < 0)
        return 0; // before the file's start: no file time is negative
    const double at = double(p->dts) * av_q2d(stream->time_base);
    // Straight to the muxer: each fragment holds every track's samples in
    // a run of its own, so nothing waits for another track (interleaving
    // would keep the sound back while a still picture gives no frames).
    const int rc = av_write_frame(format.get(), p);
    if (rc < 0) {
        fail(QStringLiteral("Could not write to the output file: %1").arg(ffmpegErrorText(rc)));
        return rc;
    }
    if (!checkIo("write to the output file"))
        return AVERROR(EIO);
    ++packetsMuxed;
    if (isVideo) {
        videoFrames.fetch_add(1);
        videoInFragment = true;
    }
    lastMuxedSeconds = at;
    // With video, fragments are cut at keyframes (takeVideoPacket).
    if (at - fragmentStartSeconds >= (videoStream ? kMostFragmentSeconds : kFragmentSeconds))
        cutDue = true;
    return 0;
}

// What the muxer holds so far becomes a fragment in the file. Every tick
// has its frame, so the fragment's last one lasts until the next fragment's
// first (each packet's duration comes from the one after it).
bool Mp4AssetWriter::State::cutFragment(double nextStartSeconds)
{
    cutDue = false;
    const int rc = av_write_frame(format.get(), nullptr);
    if (rc < 0) {
        fail(QStringLiteral("Could not write to the output file: %1").arg(ffmpegErrorText(rc)));
        return false;
    }
    if (!output.commit(packetsMuxed)) {
        fail(QStringLiteral("Could not write to the output file: %1").arg(output.errorText()));
        return false;
    }
    fragmentStartSeconds = nextStartSeconds;
    videoInFragment = false;
    return true;
}

bool Mp4AssetWriter::State::convert(const VideoFrame& frame)
{
    if (av_frame_make_writable(picture.get()) < 0) {
        fail(QStringLiteral("Out of memory for the video picture"));
        return false;
    }
    const int width = video.width;
    const int height = video.height;
    const std::uint8_t* source = frame.pixels.data();
    int stride = frame.stride;
    // A frame at the encoder size (or one pixel larger, an odd size rounded
    // down) is converted in place; any other size is scaled first.
    const bool fits = frame.width >= width && frame.width <= width + 1 && frame.height >= height
                      && frame.height <= height + 1;
    if (!fits) {
        scaled.resize(static_cast<std::size_t>(width) * height * 4);
        libyuv::ARGBScale(frame.pixels.data(), frame.stride, frame.width, frame.height, scaled.data(), width * 4,
                          width, height, libyuv::kFilterBilinear);
        source = scaled.data();
        stride = width * 4;
    }
    BgrxToYuv::convert(source, stride, picture->data[0], picture->linesize[0], picture->data[1], picture->data[2],
                       picture->linesize[1], width, height);
    return true;
}

AVFrame* Mp4AssetWriter::State::encoderInput(const std::shared_ptr<const VideoFrame>& frame, ffmpeg::Frame& wrapped)
{
    const bool exact = frame->width == video.width && frame->height == video.height;
    if (frame->format == PixelFormat::I420 && exact) {
        // Handed over without a copy: the buffer keeps the frame until the
        // encoder has taken the picture in (x264 copies it at once), and only
        // then may the source use it again.
        wrapped = ffmpeg::makeFrame();
        auto* keep = new std::shared_ptr<const VideoFrame>(frame);
        wrapped->buf[0] = av_buffer_create(
            const_cast<std::uint8_t*>(frame->pixels.data()), frame->pixels.size(),
            [](void* opaque, std::uint8_t*) { delete static_cast<std::shared_ptr<const VideoFrame>*>(opaque); }, keep,
            AV_BUFFER_FLAG_READONLY);
        if (!wrapped->buf[0]) {
            delete keep;
            fail(QStringLiteral("Out of memory for the video picture"));
            return nullptr;
        }
        wrapped->format = AV_PIX_FMT_YUV420P;
        wrapped->width = frame->width;
        wrapped->height = frame->height;
        for (int i = 0; i < 3; ++i) {
            wrapped->data[i] = const_cast<std::uint8_t*>(frame->plane(i));
            wrapped->linesize[i] = i == 0 ? frame->stride : frame->chromaStride;
        }
        return wrapped.get();
    }
    if (av_frame_make_writable(picture.get()) < 0) {
        fail(QStringLiteral("Out of memory for the video picture"));
        return nullptr;
    }
    if (frame->format == PixelFormat::I420) {
        libyuv::I420Scale(frame->plane(0), frame->stride, frame->plane(1), frame->chromaStride, frame->plane(2),
                          frame->chromaStride, frame->width, frame->height, picture->data[0], picture->linesize[0],
                          picture->data[1], picture->linesize[1], picture->data[2], picture->linesize[2], video.width,
                          video.height, libyuv::kFilterBilinear);
        return picture.get();
    }
    return convert(*frame) ? picture.get() : nullptr;
}

bool Mp4AssetWriter::State::writeVideo(const SampleBuffer& buffer)
{
    const auto& frame = buffer.videoFrame();
    if (!frame || frame->width < 2 || frame->height < 2 || frame->pixels.empty()
        || frame->pixels.size() < frame->byteCount()
        || (frame->format == PixelFormat::I420 && (frame->width % 2 != 0 || frame->height % 2 != 0)))
        return true;
    const MediaTime relative = buffer.presentationTimeStamp() - sessionStart;
    if (!relative.isValid())
        return true;
    markCaptureZero();
    // Each frame goes to the nearest place of the frame rate's grid; one
    // whose place is taken (two frames within one frame period) is dropped,
    // as is one from before the start.
    const std::int64_t ticks = relative.convertScale(videoTimescale).value;
    const std::int64_t slot = (ticks + videoFrameTicks / 2) / videoFrameTicks;
    if (ticks < 0 || slot * videoFrameTicks <= lastVideoPts)
        return true;
    const std::int64_t pts = slot * videoFrameTicks;
    // Ticks the source missed: the picture before lasts on, a copy at each.
    if (havePicture && pts - lastVideoPts <= std::llround(kMostCopiedSeconds * videoTimescale)) {
        for (std::int64_t at = lastVideoPts + videoFrameTicks; at < pts; at += videoFrameTicks)
            if (!encodeCopy(at))
                return false;
    }
    lastVideoPts = pts;

    // The picture last encoded, again: the same frame handed on, or one its
    // source found equal to the frame before it (numbered next, so that no
    // change was lost on the way).
    const bool follows = havePicture && frame->sequenceNumber != 0 && frame->sequenceNumber == pictureSequence + 1;
    const bool unchanged = havePicture && frame->sequenceNumber != 0
                           && (frame->sequenceNumber == pictureSequence || (frame->sameAsPrevious && follows));
    pictureSequence = frame->sequenceNumber;
    lastFrame = frame;
    // The picture again: a copy, unless a keyframe is due, the encoder would
    // now code what stood still finer, or it has held its picture long
    // enough.
    if (unchanged)
        return keyframeDue(pts) || videoEncoder->finerIfStillNextTick() || pts - lastEncodedPts >= mostHeldTicks
                   ? encodeRepeat(pts)
                   : encodeCopy(pts);

    ffmpeg::Frame wrapped;
    AVFrame* input = encoderInput(frame, wrapped);
    if (!input)
        return false;
    // The source's comparison holds for the encoder's last picture only when
    // that was the frame before this one, as it is.
    const bool asIs = frame->format == PixelFormat::I420 && frame->width == video.width
                      && frame->height == video.height;
    const bool blocksKnown = follows && asIs && lastEncodedAsIs
                             && frame->unchangedBlocks.size() == everyBlockUnchanged.size();
    havePicture = true;
    lastEncodedAsIs = asIs;
    return encodePicture(input, pts, blocksKnown ? frame->unchangedBlocks.data() : nullptr);
}

bool Mp4AssetWriter::State::encodeCopy(std::int64_t pts)
{
    if (!videoEncoder->encodeCopy(pts)) {
        fail(QStringLiteral("Encoding failed: the H.264 encoder could not repeat its picture"));
        return false;
    }
    videoFramesCopied.fetch_add(1);
    return writeVideoPackets();
}

bool Mp4AssetWriter::State::encodeRepeat(std::int64_t pts)
{
    ffmpeg::Frame wrapped;
    AVFrame* input = nullptr;
    if (lastFrame->format == PixelFormat::I420 && lastFrame->width == video.width && lastFrame->height == video.height) {
        input = encoderInput(lastFrame, wrapped);
    } else {
        // The picture converted last time is still right: make it ours again
        // (a copy only when the encoder still holds it).
        if (av_frame_make_writable(picture.get()) < 0) {
            fail(QStringLiteral("Out of memory for the video picture"));
            return false;
        }
        input = picture.get();
    }
    // The same picture as the last one encoded: every block is unchanged.
    return input && encodePicture(input, pts, everyBlockUnchanged.data());
}

bool Mp4AssetWriter::State::keyframeDue(std::int64_t pts) const
{
    return !keyframeAsked && (fragmentStartPts < 0 || pts - fragmentStartPts >= fragmentTicks);
}

bool Mp4AssetWriter::State::encodePicture(AVFrame* input, std::int64_t pts, const std::uint8_t* unchanged)
{
    const bool beginsFragment = keyframeDue(pts);
    if (beginsFragment) {
        keyframeAsked = true;
        fragmentStartPts = pts;
    }
    lastEncodedPts = pts;
    return encodeVideo(input, pts, beginsFragment, unchanged);
}

bool Mp4AssetWriter::State::encodeAudioFrames(bool flushAll)
{
    const int frameSize = audioCodec->frame_size > 0 ? audioCodec->frame_size : kAacFrameSize;
    while (av_audio_fifo_size(fifo.get()) >= frameSize || (flushAll && av_audio_fifo_size(fifo.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
        AVFrame* frame = audioFrame.get();
        if (av_frame_make_writable(frame) < 0) {
            fail(QStringLiteral("Out of memory for the audio frames"));
            return false;
        }
        frame->nb_samples = count;
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), count);
        frame->pts = nextAudioPts;
        nextAudioPts += count;
        const bool ok = encodeAudio(frame);
        frame->nb_samples = frameSize;
        if (!ok)
            return false;
    }
    return true;
}

bool Mp4AssetWriter::State::writeAudio(const SampleBuffer& buffer)
{
    const auto& chunk = buffer.audioChunk();
    if (!chunk || chunk->frameCount <= 0 || chunk->format.channelsPerFrame <= 0)
        return true;
    const int sourceChannels = chunk->format.channelsPerFrame;
    if (chunk->samples.size() < static_cast<std::size_t>(chunk->frameCount) * sourceChannels)
        return true;
    const MediaTime relative = buffer.presentationTimeStamp() - sessionStart;
    if (!relative.isValid())
        return true;
    markCaptureZero();
    const std::int64_t at = relative.convertScale(audioCodec->sample_rate).value;

    std::int64_t silence = 0;
    std::int64_t skip = 0; // leading frames before the session start
    if (!audioStarted) {
        // The track begins where the file does, as the picture's: audio
        // from before the session start is not part of it, and sound that
        // begins later (the first run after the first frame, or one the live
        // mix held back) begins with silence. A track that began later would
        // be played from the file's start: the muxer writes no edit for it.
        if (at + chunk->frameCount <= 0)
            return true;
        audioStarted = true;
        nextAudioPts = 0;
        skip = std::max<std::int64_t>(0, -at);
        silence = std::clamp<std::int64_t>(at, 0, std::int64_t(audioCodec->sample_rate) * 10);
    } else {
        // Samples follow each other; only a real hole in the capture (over
        // 0.1 s) is filled with silence, to keep the sound with the picture.
        const std::int64_t expected = nextAudioPts + av_audio_fifo_size(fifo.get());
        if (at - expected > audioCodec->sample_rate / 10)
            silence = std::min<std::int64_t>(at - expected, std::int64_t(audioCodec->sample_rate) * 10);
    }

    const int channels = audio.channels;
    const int kept = chunk->frameCount - static_cast<int>(skip);
    const int frames = kept + static_cast<int>(silence);
    std::vector<void*> data(channels);
    for (int c = 0; c < channels; ++c) {
        auto& plane = planes[c];
        plane.assign(frames, 0.0f);
        // A source with other channels than the track: channel c takes the
        // source's channel c, wrapping around.
        const int from = c % sourceChannels;
        const float* samples = chunk->samples.data() + static_cast<std::size_t>(skip) * sourceChannels + from;
        float* out = plane.data() + silence;
        for (int i = 0; i < kept; ++i)
            out[i] = samples[static_cast<std::size_t>(i) * sourceChannels];
        data[c] = plane.data();
    }
    if (av_audio_fifo_write(fifo.get(), data.data(), frames) < frames) {
        fail(QStringLiteral("Out of memory for the audio samples"));
        return false;
    }
    return encodeAudioFrames(false);
}

bool Mp4AssetWriter::State::finish()
{
    if (audioCodec) {
        if (!encodeAudioFrames(true) || !encodeAudio(nullptr))
            return false;
    }
    if (videoEncoder) {
        if (!encodeVideo(nullptr, 0, false, nullptr))
            return false;
        // The last frame lasts one frame period, as every other.
        if (!writeHeldVideo(lastVideoPts + videoFrameTicks))
            return false;
    }
    const int rc = av_write_trailer(format.get());
    if (rc < 0) {
        fail(QStringLiteral("Could not write the last fragment: %1").arg(ffmpegErrorText(rc)));
        return false;
    }
    if (!checkIo("write the last fragment"))
        return false;
    if (!output.commit(packetsMuxed)) {
        fail(QStringLiteral("Could not write the last fragment: %1").arg(output.errorText()));
        return false;
    }
    return true;
}

// The file as committed becomes a regular MPEG-4 in place: after a clean
// stop all of it, after a failure everything up to the failure.
void Mp4AssetWriter::State::finishFile()
{
    if (!output.isOpen())
        return;
    const RecordingFinish done = output.finish();
    switch (done.outcome) {
    case RecordingFinish::Outcome::Finished:
        fileState.store(int(FileState::Finished));
        break;
    case RecordingFinish::Outcome::NoMedia:
        fileState.store(int(FileState::None)); // nothing was in it: it is gone
        break;
    default:
        fileState.store(int(FileState::Unfinished));
        fail(QStringLiteral("Could not complete the file: %1").arg(done.error));
        break;
    }
}

void Mp4AssetWriter::State::run()
{
    pthread_setname_np(pthread_self(), "mp4.writer");
    for (;;) {
        SampleBuffer buffer;
        bool finishNow = false;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return cancelling || finishing || !queue.empty(); });
            if (cancelling)
                return;
            if (queue.empty()) {
                finishNow = true;
            } else {
                buffer = std::move(queue.front());
                queue.pop_front();
                if (buffer.type() == MediaType::Video)
                    --queuedVideo;
                else
                    queuedAudioNs -= audioLengthNs(buffer);
            }
        }
        if (finishNow) {
            // A failure while writing still finishes what was written.
            const bool clean = status.load() == Writing && finish();
            finishFile();
            if (clean && status.load() == Writing)
                status.store(Completed);
            release();
            Completion done;
            QString description;
            {
                std::lock_guard lock(mutex);
                done = std::move(completion);
                completion = nullptr;
                description = error;
            }
            const auto final = static_cast<Status>(status.load());
            if (done)
                done(final, final == Completed ? QString() : description);
            return;
        }
        if (status.load() != Writing)
            continue; // failed: drain without work until finished or cancelled
        if (buffer.type() == MediaType::Video)
            writeVideo(buffer);
        else
            writeAudio(buffer);
        // No keyframe came to cut at (the picture stalled, or there is
        // none): the fragment is cut where it stands; the picture that will
        // come after a stall is a fragment's length later, so a keyframe.
        if (cutDue && status.load() == Writing)
            cutFragment(lastMuxedSeconds);
    }
}

std::unique_ptr<Mp4AssetWriter> Mp4AssetWriter::create(const QString& path)
{
    quietFfmpegLog();
    if (path.isEmpty())
        return nullptr;
    return std::unique_ptr<Mp4AssetWriter>(new Mp4AssetWriter(std::make_shared<State>(path)));
}

Mp4AssetWriter::Mp4AssetWriter(std::shared_ptr<State> state)
    : d(std::move(state))
{
}

Mp4AssetWriter::~Mp4AssetWriter()
{
    // A writer dropped while writing still finishes its file: nothing recorded
    // is thrown away.
    finishWriting({});
    if (d->thread.joinable()) {
        if (d->thread.get_id() == std::this_thread::get_id())
            d->thread.detach(); // destroyed from the completion: the thread ends on its own
        else
            d->thread.join();
    }
}

QString Mp4AssetWriter::path() const
{
    return d->path;
}

bool Mp4AssetWriter::canAddVideoInput(const VideoSettings& settings) const
{
    return d->status.load() == Unknown && !d->hasVideo && even(settings.width) >= 2 && even(settings.height) >= 2
           && settings.bitRate > 0;
}

bool Mp4AssetWriter::addVideoInput(const VideoSettings& settings)
{
    if (!canAddVideoInput(settings))
        return false;
    d->video = settings;
    d->video.width = even(settings.width);
    d->video.height = even(settings.height);
    d->hasVideo = true;
    return true;
}

bool Mp4AssetWriter::canAddAudioInput(const AudioSettings& settings) const
{
    return d->status.load() == Unknown && !d->hasAudio && settings.channels >= 1 && settings.channels <= 8
           && std::isfinite(settings.sampleRate) && settings.sampleRate >= 1.0 && settings.sampleRate <= 384000.0
           && settings.bitRate > 0;
}

bool Mp4AssetWriter::addAudioInput(const AudioSettings& settings)
{
    if (!canAddAudioInput(settings))
        return false;
    d->audio = settings;
    d->hasAudio = true;
    return true;
}

bool Mp4AssetWriter::hasVideoInput() const
{
    return d->hasVideo;
}

bool Mp4AssetWriter::hasAudioInput() const
{
    return d->hasAudio;
}

bool Mp4AssetWriter::startWriting(double expectedFrameRate)
{
    if (d->status.load() != Unknown)
        return false;
    if (!d->hasVideo && !d->hasAudio) {
        d->fail(QStringLiteral("The writer has no inputs"));
        return false;
    }
    if (!d->open(expectedFrameRate)) {
        // What was opened of the file holds nothing usable.
        d->output.discard();
        d->release();
        return false;
    }
    d->status.store(Writing);
    auto state = d;
    d->thread = std::thread([state] { state->run(); });
    return true;
}

void Mp4AssetWriter::startSessionAtSourceTime(const MediaTime& time)
{
    std::lock_guard lock(d->mutex);
    if (d->queue.empty() && !d->sessionStart.isValid())
        d->sessionStart = time;
}

bool Mp4AssetWriter::isReadyForMoreMediaData(MediaType type) const
{
    if (d->status.load() != Writing)
        return false;
    std::lock_guard lock(d->mutex);
    if (d->finishing || d->cancelling)
        return false;
    if (type == MediaType::Video)
        return d->hasVideo && d->queuedVideo < d->maxQueuedVideo;
    return d->hasAudio && d->queuedAudioNs < kMaxQueuedAudioNs;
}

bool Mp4AssetWriter::appendSampleBuffer(const SampleBuffer& buffer)
{
    if (!buffer.isValid() || !isReadyForMoreMediaData(buffer.type()))
        return false;
    {
        std::lock_guard lock(d->mutex);
        if (!d->sessionStart.isValid())
            return false; // no session yet: nothing to place the buffer against
        d->queue.push_back(buffer);
        if (buffer.type() == MediaType::Video)
            ++d->queuedVideo;
        else
            d->queuedAudioNs += audioLengthNs(buffer);
    }
    d->wake.notify_one();
    return true;
}

void Mp4AssetWriter::finishWriting(Completion completion)
{
    // A writer that failed while the caller still saw it writing is finished
    // all the same (its thread is still running): the completion must come.
    const int s = d->status.load();
    if (s != Writing && !(s == Failed && d->thread.joinable()))
        return;
    {
        std::lock_guard lock(d->mutex);
        if (d->finishing || d->cancelling)
            return;
        d->finishing = true;
        d->completion = std::move(completion);
    }
    d->wake.notify_one();
}

void Mp4AssetWriter::cancelWriting()
{
    const int s = d->status.load();
    if (s != Writing && s != Failed)
        return;
    {
        std::lock_guard lock(d->mutex);
        if (d->finishing || d->cancelling)
            return;
        d->cancelling = true;
        d->queue.clear();
        d->queuedVideo = 0;
        d->queuedAudioNs = 0;
    }
    d->wake.notify_one();
    if (d->thread.joinable() && d->thread.get_id() != std::this_thread::get_id())
        d->thread.join();
    d->output.discard();
    d->release();
    d->fileState.store(int(FileState::None));
    d->status.store(Cancelled);
}

Mp4AssetWriter::Status Mp4AssetWriter::status() const
{
    return static_cast<Status>(d->status.load());
}

QString Mp4AssetWriter::errorDescription() const
{
    std::lock_guard lock(d->mutex);
    return d->error;
}

std::int64_t Mp4AssetWriter::videoFramesWritten() const
{
    return d->videoFrames.load();
}

std::int64_t Mp4AssetWriter::videoFramesCopied() const
{
    return d->videoFramesCopied.load();
}

Mp4AssetWriter::FileState Mp4AssetWriter::fileState() const
{
    return static_cast<FileState>(d->fileState.load());
}

} // namespace platform
