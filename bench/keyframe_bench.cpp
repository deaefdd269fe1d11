// What a keyframe at the start of every fragment costs: the recordings'
// encoder (H264Encoder, set up as the writer sets it up for 1920x1080 at
// 30 fps, 8 Mbit/s, two slice threads, unchanged blocks handed on as the
// screen source hands them) on three kinds of content, with a keyframe
// every second, every two seconds, and only where x264 places one itself
// (every 250 frames, as the writer did before fragments began with one):
//   moving  a page of text scrolling 4 pixels a frame in a window, a video
//           playing beside it (30 s)
//   screen  a still desktop where only a small block changes every frame, as
//           a clock or typed text (30 s)
//   still   a desktop that stands still: the writer encodes a picture a
//           second (60 s)
// It prints each stream's bit rate, and for the first two the PSNR and SSIM
// of the decoded stream against the pictures given (ffmpeg's psnr and ssim
// filters), so that the cost of the shorter spacing reads as quality lost
// at the same bit rate, or as bytes where the encoder does not need the
// whole rate.
//
//   build/bench/keyframe_bench [--out DIR] [--content moving|screen|still]
// The streams stay in DIR (default ./keyframe-bench-out), as raw H.264.
#include "platform/media/H264Encoder.h"
#include "platform/media/UnchangedBlocks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

using platform::H264Encoder;
using platform::VideoFrame;
namespace blocks = platform::UnchangedBlocks;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr int kBitRate = 8'000'000;
constexpr int kTicks = 90000 / kFps; // a frame in the writer's 90 kHz time scale

void fillRect(VideoFrame& f, int x0, int y0, int w, int h, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    for (int yy = std::max(0, y0); yy < std::min(kHeight, y0 + h); ++yy)
        std::memset(f.plane(0) + std::size_t(yy) * f.stride + std::max(0, x0), y,
                    std::size_t(std::min(kWidth, x0 + w) - std::max(0, x0)));
    for (int yy = std::max(0, y0) / 2; yy < std::min(kHeight, y0 + h) / 2; ++yy) {
        const int from = std::max(0, x0) / 2, to = std::min(kWidth, x0 + w) / 2;
        std::memset(f.plane(1) + std::size_t(yy) * f.chromaStride + from, u, std::size_t(to - from));
        std::memset(f.plane(2) + std::size_t(yy) * f.chromaStride + from, v, std::size_t(to - from));
    }
}

// Lines of text: words of 6x10 glyphs (fixed pseudo-random 5x8 bitmaps of
// strokes), dark on white, as a 10-pixel font.
void drawText(std::vector<std::uint8_t>& luma, int width, int height, std::uint32_t seed)
{
    static const auto glyphs = [] {
        std::mt19937 random(3);
        std::vector<std::uint64_t> made(40);
        for (auto& glyph : made) {
            // Two or three strokes: rows or columns of the 5x8 cell.
            glyph = 0;
            const int strokes = 2 + int(random() % 2);
            for (int s = 0; s < strokes; ++s) {
                if (random() % 2) {
                    const int column = int(random() % 5);
                    for (int y = 0; y < 8; ++y)
                        glyph |= 1ull << (y * 5 + column);
                } else {
                    const int row = int(random() % 8);
                    for (int x = 0; x < 5; ++x)
                        glyph |= 1ull << (row * 5 + x);
                }
            }
        }
        return made;
    }();
    std::mt19937 random(seed);
    for (int line = 6; line + 10 < height; line += 14) {
        int x = 8;
        const int end = width - 8 - int(random() % std::uint32_t(width / 3));
        while (x + 6 < end) {
            const int letters = 2 + int(random() % 8);
            for (int l = 0; l < letters && x + 6 < end; ++l, x += 6) {
                const std::uint64_t glyph = glyphs[random() % glyphs.size()];
                for (int y = 0; y < 8; ++y)
                    for (int i = 0; i < 5; ++i)
                        if (glyph >> (y * 5 + i) & 1)
                            luma[std::size_t(line + 1 + y) * width + x + i] = 30;
            }
            x += 6;
        }
    }
}

// The desktop: a background, a window with a title bar and text.
struct Desktop {
    static constexpr int kLeft = 160, kTop = 90, kRight = 1760, kBottom = 990, kTitle = 28;
    VideoFrame picture = VideoFrame::i420(kWidth, kHeight);

    Desktop()
    {
        fillRect(picture, 0, 0, kWidth, kHeight, 90, 140, 110);
        fillRect(picture, kLeft, kTop, kRight - kLeft, kBottom - kTop, 235, 128, 128);
        fillRect(picture, kLeft, kTop, kRight - kLeft, kTitle, 200, 132, 126);
        std::vector<std::uint8_t> text(std::size_t(kRight - kLeft) * (kBottom - kTop - kTitle), 235);
        drawText(text, kRight - kLeft, kBottom - kTop - kTitle, 7);
        for (int y = 0; y < kBottom - kTop - kTitle; ++y)
            std::memcpy(picture.plane(0) + std::size_t(kTop + kTitle + y) * picture.stride + kLeft,
                        text.data() + std::size_t(y) * (kRight - kLeft), std::size_t(kRight - kLeft));
    }
};

// Screen: the desktop and a clock in its title bar, the frame's number as
// 16 cells of 8x16 pixels.
void drawScreen(const Desktop& desktop, int index, VideoFrame& f)
{
    std::memcpy(f.pixels.data(), desktop.picture.pixels.data(), f.pixels.size());
    for (int bit = 0; bit < 16; ++bit) {
        const bool on = (index >> bit) & 1;
        fillRect(f, Desktop::kRight - 200 + bit * 8, Desktop::kTop + 6, 8, 16, on ? 16 : 235, 128, 128);
    }
}

// Moving: the window's text scrolls, a video plays in a window beside it.
struct Moving {
    static constexpr int pageWidth = Desktop::kRight - Desktop::kLeft;
    static constexpr int pageHeight = 4 * kHeight;
    Desktop desktop;
    std::vector<std::uint8_t> page; // the window's text, four screens tall

    Moving()
        : page(std::size_t(pageWidth) * std::size_t(pageHeight), 235)
    {
        drawText(page, pageWidth, pageHeight, 11);
    }

    void draw(int index, VideoFrame& f) const
    {
        std::memcpy(f.pixels.data(), desktop.picture.pixels.data(), f.pixels.size());
        const int textTop = Desktop::kTop + Desktop::kTitle;
        const int rows = Desktop::kBottom - textTop;
        const int scroll = (index * 4) % (pageHeight - rows);
        for (int y = 0; y < rows; ++y)
            std::memcpy(f.plane(0) + std::size_t(textTop + y) * f.stride + Desktop::kLeft,
                        page.data() + std::size_t(scroll + y) * pageWidth, std::size_t(pageWidth));
        // The video: moving soft shapes with grain, 640x360.
        const int vx = 1100, vy = 500, vw = 640, vh = 360;
        const double t = index / double(kFps);
        std::mt19937 grain{std::uint32_t(index)};
        for (int y = 0; y < vh; ++y) {
            std::uint8_t* row = f.plane(0) + std::size_t(vy + y) * f.stride + vx;
            for (int x = 0; x < vw; ++x) {
                const double value = 128 + 50 * std::sin(x * 0.02 + t * 2.0) + 40 * std::sin(y * 0.03 - t * 1.3)
                                     + 25 * std::sin((x + y) * 0.05 + t * 3.1) + double(int(grain() % 9) - 4);
                row[x] = std::uint8_t(std::clamp(value, 16.0, 235.0));
            }
        }
        for (int y = 0; y < vh / 2; ++y)
            for (int x = 0; x < vw / 2; ++x) {
                f.plane(1)[std::size_t(vy / 2 + y) * f.chromaStride + vx / 2 + x] =
                    std::uint8_t(128 + 40 * std::sin(x * 0.04 + t));
                f.plane(2)[std::size_t(vy / 2 + y) * f.chromaStride + vx / 2 + x] =
                    std::uint8_t(128 + 40 * std::cos(y * 0.05 - t * 0.7));
            }
    }
};

struct Content {
    const char* name;
    int frames;       // captured at 30 fps
    int encodedEvery; // 1: every frame; 30: a picture a second (the still screen)
    bool measureQuality;
    std::function<void(int index, VideoFrame& frame)> draw;
};

struct Spacing {
    const char* name;
    int keyframeFrames; // in frame periods of capture; 0: x264's own (every 250 frames)
};

struct Stream {
    std::uint64_t bytes = 0;
    std::uint64_t keyframeBytes = 0;
    int keyframes = 0;
    int pictures = 0;
};

Stream encode(const Content& content, const Spacing& spacing, const QString& path)
{
    Stream stream;
    H264Encoder encoder;
    H264Encoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.frameRateNum = kFps;
    settings.frameRateDen = 1;
    settings.timeScale = 90000;
    settings.bitRate = kBitRate;
    settings.threads = 2; // the writer's at 1920x1080, 30 fps
    QString error;
    if (!encoder.open(settings, &error)) {
        std::fprintf(stderr, "the encoder did not open: %s\n", qPrintable(error));
        return stream;
    }
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return stream;
    std::fwrite(encoder.headers().data(), 1, encoder.headers().size(), out);
    stream.bytes += encoder.headers().size();
    AVPacket* packet = av_packet_alloc();
    auto take = [&] {
        std::fwrite(packet->data, 1, std::size_t(packet->size), out);
        stream.bytes += std::uint64_t(packet->size);
        ++stream.pictures;
        if (packet->flags & AV_PKT_FLAG_KEY) {
            ++stream.keyframes;
            stream.keyframeBytes += std::uint64_t(packet->size);
        }
        av_packet_unref(packet);
    };
    VideoFrame previous = VideoFrame::i420(kWidth, kHeight);
    VideoFrame current = VideoFrame::i420(kWidth, kHeight);
    const std::vector<std::uint8_t> allUnchanged(blocks::blockCount(kWidth, kHeight), 1);
    std::int64_t lastKeyframe = -1;
    for (int i = 0; i < content.frames; i += content.encodedEvery) {
        const std::uint8_t* hints = nullptr;
        if (content.encodedEvery == 1) {
            content.draw(i, current);
            if (i > 0) {
                current.unchangedBlocks.assign(blocks::blockCount(kWidth, kHeight), 0);
                blocks::compareRows(current, previous, 0, blocks::blocksDown(kHeight));
                hints = current.unchangedBlocks.data();
            }
        } else {
            // The picture encoded again: every block unchanged.
            if (i == 0)
                content.draw(0, current);
            else
                hints = allUnchanged.data();
        }
        const std::int64_t pts = std::int64_t(i) * kTicks;
        // The writer's rule: a keyframe at the first picture a spacing after
        // the last one; before, one at least every 250 frame periods.
        const int every = spacing.keyframeFrames > 0 ? spacing.keyframeFrames : 250;
        const bool keyframe = lastKeyframe < 0 || pts - lastKeyframe >= std::int64_t(every) * kTicks;
        if (keyframe)
            lastKeyframe = pts;
        H264Encoder::Picture in;
        for (int p = 0; p < 3; ++p) {
            in.planes[p] = current.plane(p);
            in.strides[p] = p == 0 ? current.stride : current.chromaStride;
        }
        if (!encoder.encode(in, pts, keyframe, hints))
            break;
        while (encoder.takePacket(packet))
            take();
        if (content.encodedEvery == 1)
            std::swap(previous, current);
    }
    if (encoder.finish())
        while (encoder.takePacket(packet))
            take();
    av_packet_free(&packet);
    std::fclose(out);
    return stream;
}

struct Quality {
    double psnr = 0.0; // average over the planes, dB
    double psnrY = 0.0;
    double ssim = 0.0; // "All"
    bool ok = false;
};

// The decoded stream against the pictures, frame by frame, with ffmpeg.
Quality measure(const Content& content, const QString& path, const QString& logPath)
{
    const QString command =
        QStringLiteral("ffmpeg -hide_banner -nostats -framerate %1 -f h264 -i '%2' -f rawvideo -pix_fmt yuv420p "
                       "-video_size %3x%4 -framerate %1 -i pipe:0 -filter_complex "
                       "'[0:v]setpts=N/(%1*TB),split[a0][a1];[1:v]setpts=N/(%1*TB),split[b0][b1];[a0][b0]psnr[o0];[a1][b1]ssim[o1]' "
                       "-map '[o0]' -map '[o1]' -f null - 2>'%5'")
            .arg(kFps)
            .arg(path)
            .arg(kWidth)
            .arg(kHeight)
            .arg(logPath);
    std::FILE* pipe = ::popen(command.toLocal8Bit().constData(), "w");
    Quality quality;
    if (!pipe)
        return quality;
    VideoFrame frame = VideoFrame::i420(kWidth, kHeight);
    for (int i = 0; i < content.frames; ++i) {
        content.draw(i, frame);
        if (std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), pipe) != frame.pixels.size())
            break;
    }
    ::pclose(pipe);
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return quality;
    const QString text = QString::fromUtf8(log.readAll());
    const auto psnr = QRegularExpression(QStringLiteral("PSNR y:([0-9.]+) .*average:([0-9.]+)")).match(text);
    const auto ssim = QRegularExpression(QStringLiteral("SSIM .*All:([0-9.]+)")).match(text);
    if (psnr.hasMatch() && ssim.hasMatch()) {
        quality.psnrY = psnr.captured(1).toDouble();
        quality.psnr = psnr.captured(2).toDouble();
        quality.ssim = ssim.captured(1).toDouble();
        quality.ok = true;
    }
    return quality;
}

} // namespace

int main(int argc, char** argv)
{
    QString outDir = QStringLiteral("keyframe-bench-out");
    QString only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0)
            outDir = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--content") == 0)
            only = QString::fromLocal8Bit(argv[++i]);
    }
    QDir().mkpath(outDir);

    const Desktop desktop;
    const Moving moving;
    const std::vector<Content> contents = {
        {"moving", 30 * kFps, 1, true, [&](int i, VideoFrame& f) { moving.draw(i, f); }},
        {"screen", 30 * kFps, 1, true, [&](int i, VideoFrame& f) { drawScreen(desktop, i, f); }},
        {"still", 60 * kFps, kFps, false, [&](int, VideoFrame& f) { drawScreen(desktop, 0, f); }},
    };
    const std::vector<Spacing> spacings = {{"1 s", kFps}, {"2 s", 2 * kFps}, {"x264's 250 frames", 0}};

    std::printf("1920x1080, %d fps, %d kbit/s asked; a keyframe every ...\n", kFps, kBitRate / 1000);
    std::printf("%-7s %-18s %10s %8s %10s %12s %9s %9s %8s\n", "content", "keyframes", "kbit/s", "MB/min",
                "keyframes", "avg key KB", "PSNR dB", "PSNR-Y", "SSIM");
    for (const Content& content : contents) {
        if (!only.isEmpty() && only != QLatin1String(content.name))
            continue;
        for (const Spacing& spacing : spacings) {
            const QString path =
                QDir(outDir).filePath(QStringLiteral("%1-%2.h264").arg(QLatin1String(content.name)).arg(spacing.keyframeFrames));
            const Stream stream = encode(content, spacing, path);
            const double seconds = double(content.frames) / kFps;
            const double kbits = double(stream.bytes) * 8 / seconds / 1000;
            std::printf("%-7s %-18s %10.0f %8.2f %10d %12.1f", content.name, spacing.name, kbits,
                        double(stream.bytes) / seconds * 60 / 1e6, stream.keyframes,
                        stream.keyframes ? double(stream.keyframeBytes) / stream.keyframes / 1024 : 0.0);
            if (content.measureQuality) {
                const Quality q = measure(content, path, path + ".log");
                if (q.ok)
                    std::printf(" %9.2f %9.2f %8.4f", q.psnr, q.psnrY, q.ssim);
                else
                    std::printf(" %9s %9s %8s", "?", "?", "?");
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
