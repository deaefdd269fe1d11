// The bit rate after a still screen: grainy moving pictures (more than the
// rate can carry), then a screen that stands still, then moving pictures
// again, written by the recorders' writer (ZTAVVideoWritter, 8 Mbit/s) at
// the frames' real times, and the file's bits counted per whole second
// (ffprobe's packets). A still screen costs next to nothing, and whatever
// the rate control saved there must not come out over the moving pictures
// after it. Prints the seconds of each moving part (the highest, the mean,
// the first ten after the still), the bit rate over the whole file, and the
// profile and level the stream declares. No display is needed: the frames
// are made in memory and handed over faster than real time, each with the
// time it would have had.
//
//   build/bench/still_rate_bench [--size WxH] [--fps N] [--before S] [--still S] [--after S] [--out DIR]
// Defaults: 1920x1080, 30 fps, 20 s moving, 60 s still, 40 s moving. The
// file stays in DIR (default ./still-rate-bench-out).
#include "recording/ZTAVVideoWritter.h"
#include "support/MediaProbe.h"
#include "support/SyntheticMedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <numeric>
#include <thread>

namespace {

constexpr double kBitRate = 8e6; // what ZTAVVideoWritter writes

struct Options {
    int width = 1920;
    int height = 1080;
    int fps = 30;
    int before = 20;
    int still = 60;
    int after = 40;
    QString out = QStringLiteral("still-rate-bench-out");
};

bool append(ZTAVWritter& writer, const std::shared_ptr<const platform::VideoFrame>& frame, int tick, int fps)
{
    const platform::MediaTime pts = platform::MediaTime::fromNanoseconds(
        synthetic::captureOrigin().nanoseconds() + std::int64_t(tick) * 1'000'000'000LL / fps);
    // The writer is given the time to take each frame (a recorder would
    // drop what a full queue refuses; here every frame counts).
    for (int i = 0; i < 60000 && writer.isRecording() && !writer.isReadyForMoreMediaData(true); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return writer.writeWithSampleBuffer(synthetic::videoBuffer(frame, pts, fps), true) == WriteResult::Appended;
}

void printPart(const char* name, const std::vector<double>& bits, int from, int to)
{
    if (from >= to || to > int(bits.size())) {
        std::printf("%s: no seconds\n", name);
        return;
    }
    const auto first = bits.begin() + from, last = bits.begin() + to;
    const double peak = *std::max_element(first, last);
    const double mean = std::accumulate(first, last, 0.0) / double(to - from);
    std::printf("%s (s %d-%d): highest second %.2f Mbit (%.2f x the rate, at %d s), mean %.2f Mbit/s\n", name, from,
                to, peak / 1e6, peak / kBitRate, int(std::max_element(first, last) - bits.begin()), mean / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == QLatin1String("--size")) {
            const QStringList wh = value.split('x');
            o.width = wh.value(0).toInt();
            o.height = wh.value(1).toInt();
        } else if (key == QLatin1String("--fps")) {
            o.fps = value.toInt();
        } else if (key == QLatin1String("--before")) {
            o.before = value.toInt();
        } else if (key == QLatin1String("--still")) {
            o.still = value.toInt();
        } else if (key == QLatin1String("--after")) {
            o.after = value.toInt();
        } else if (key == QLatin1String("--out")) {
            o.out = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return 2;
        }
    }
    if (o.width < 16 || o.height < 16 || o.fps < 1 || o.before < 1 || o.still < 0 || o.after < 1) {
        std::fprintf(stderr, "sizes, rates and lengths must be positive\n");
        return 2;
    }
    QDir().mkpath(o.out);
    const QString path = QDir(o.out).absoluteFilePath(
        QStringLiteral("still-%1x%2-%3fps-%4s.mp4").arg(o.width).arg(o.height).arg(o.fps).arg(o.still));
    std::printf("%dx%d at %d fps, 8 Mbit/s: %d s moving, %d s still, %d s moving\n", o.width, o.height, o.fps,
                o.before, o.still, o.after);

    QFile::remove(path); // the writer never writes over a file
    QElapsedTimer clock;
    clock.start();
    auto writer = ZTAVVideoWritter::initWithOutputFilePath(path, o.width, o.height, 0, 0.0);
    int tick = 0;
    bool ok = true;
    auto give = [&](const std::shared_ptr<const platform::VideoFrame>& frame) {
        ok = ok && append(*writer, frame, tick, o.fps);
        ++tick;
    };
    for (int i = 0; i < o.before * o.fps; ++i)
        give(synthetic::grainyPicture(o.width, o.height, tick));
    // The screen stands still (a desktop of text): the source hands on its
    // last picture at every tick, with that picture's number.
    const std::shared_ptr<const platform::VideoFrame> still =
        synthetic::asI420(*synthetic::screenPattern(o.width, o.height, tick));
    for (int i = 0; i < o.still * o.fps; ++i)
        give(still);
    for (int i = 0; i < o.after * o.fps; ++i)
        give(synthetic::grainyPicture(o.width, o.height, tick));
    std::promise<bool> done;
    writer->stopWritingWithFinishWrittingWithBlock([&done](bool success, const QVariantMap&) { done.set_value(success); });
    auto finished = done.get_future();
    if (!ok || finished.wait_for(std::chrono::seconds(120)) != std::future_status::ready || !finished.get()) {
        std::fprintf(stderr, "writing failed\n");
        return 1;
    }
    std::printf("written in %.1f s: %s\n", double(clock.elapsed()) / 1000.0, qPrintable(path));

    const std::vector<double> bits = mediaprobe::bitsPerSecond(path);
    const mediaprobe::ProbeResult probe = mediaprobe::probe(path);
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    if (!probe.ok || video.isEmpty() || bits.empty()) {
        std::fprintf(stderr, "ffprobe could not read the file: %s\n", qPrintable(probe.error));
        return 1;
    }
    const int stillEnd = o.before + o.still;
    printPart("moving before the still", bits, 1, o.before);
    printPart("still", bits, o.before, stillEnd);
    printPart("moving after the still", bits, stillEnd, std::min(int(bits.size()), stillEnd + o.after));
    std::printf("first seconds after the still (Mbit):");
    for (int s = stillEnd; s < std::min(int(bits.size()), stillEnd + 10); ++s)
        std::printf(" %.1f", bits[std::size_t(s)] / 1e6);
    std::printf("\nwhole file: %.2f Mbit/s over %.1f s; %s level %.1f\n",
                std::accumulate(bits.begin(), bits.end(), 0.0) / probe.duration / 1e6, probe.duration,
                qPrintable(video.first().profile), video.first().raw.value(QStringLiteral("level")).toInt() / 10.0);
    return 0;
}
