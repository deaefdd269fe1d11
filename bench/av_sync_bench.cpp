// Sound against picture over a long recording: a system-sound recording of a
// small flashing window (30 minutes unless told otherwise) with a tone burst
// played into the virtual device at each flash, once a second; then where
// each burst lies in the file against its flash (tests/recording/support/
// AvSync.h), printed as the offset over time. The goal: within 20 ms after
// an hour, with no growth over time.
//
// Runs inside the test desktop:
//   scripts/test-desktop.sh run build/bench/av_sync_bench [--minutes N] [--out DIR]
// The recording is kept in DIR (default ./av-sync-bench-out).
#include "platform/Displays.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTScreenRecorder.h"
#include "recording/support/AvSync.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

const QString kVirtualDevice = QStringLiteral("Brindleway_AudioDevice");
const QRect kFlashRect(200, 200, 160, 160); // X pixels of the primary display
constexpr double kTone = 440.0;

class Reports : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap&) override
    {
        if (status == statusCode(RecorderStatus::Started))
            started.store(true);
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString&) override { finished.store(true); }
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int minutes = 30;
    QString out = QStringLiteral("av-sync-bench-out");
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--minutes"))
            minutes = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--out"))
            out = arguments[i + 1];
    }
    QDir().mkpath(out);
    const QString path = QDir(out).absoluteFilePath(QStringLiteral("av-sync.mp4"));
    QFile::remove(path);

    // The virtual device, loaded for the run when the server lacks it.
    QString module;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).contains(kVirtualDevice))
        module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=") + kVirtualDevice,
                        QStringLiteral("sink_properties=device.description=") + kVirtualDevice});
    const auto displays = platform::Displays::activeDisplays();
    if (displays.isEmpty()) {
        std::fprintf(stderr, "av_sync_bench: no display\n");
        return 2;
    }
    avsync::BurstPlayer player(kVirtualDevice);
    QString why;
    if (!player.start(&why)) {
        std::fprintf(stderr, "av_sync_bench: cannot play into %s: %s\n", qPrintable(kVirtualDevice), qPrintable(why));
        return 2;
    }
    avsync::Flasher flasher(kFlashRect);

    Reports reports;
    ZTScreenRecorder recorder;
    recorder.setDelegate(&reports);
    const platform::DisplayDescription& display = displays.first();
    recorder.setScreenDisplayId(display.displayId);
    recorder.setRecordScreenFrame(display.frame);
    recorder.setRecordRect(QRectF(kFlashRect.x(), display.frame.height() - kFlashRect.bottom() - 1, kFlashRect.width(),
                                  kFlashRect.height()));
    recorder.setOutputFrameRate(30);
    recorder.setCapturesCursor(false);
    const platform::AudioCaptureDevice device{kVirtualDevice + QStringLiteral(".monitor"), kVirtualDevice};
    recorder.setInputAudioDevices(QList<platform::AudioCaptureDevice>{device});
    if (!recorder.startRecording(QUrl::fromLocalFile(path))) {
        std::fprintf(stderr, "av_sync_bench: the recorder did not start\n");
        return 2;
    }
    std::printf("recording %d min into %s\n", minutes, qPrintable(path));
    std::fflush(stdout);

    const int events = minutes * 60 - 2;
    const std::vector<std::int64_t> flashNs = avsync::flashAndBurst(flasher, player, events, kTone, 0.05);
    recorder.stopRecording();
    QElapsedTimer waited;
    waited.start();
    while (!reports.finished.load() && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    if (!module.isEmpty())
        pactl({QStringLiteral("unload-module"), module});

    const auto flashes = avsync::flashesIn(path);
    const auto bursts = avsync::burstsIn(path, kTone);
    const std::vector<std::int64_t> placed = player.placedNs();
    std::printf("flashes %zu, bursts %zu, placed %zu (of %d)\n", flashes.size(), bursts.size(), placed.size(), events);
    if (flashes.size() != std::size_t(events) || bursts.size() != std::size_t(events) || placed.size() != std::size_t(events)) {
        std::fprintf(stderr, "av_sync_bench: the recording does not hold every flash and burst\n");
        return 1;
    }
    const std::int64_t start = avsync::fileStartNs(flashes, flashNs);
    // Per minute: the offsets' median and extremes (positive: sound late).
    std::printf("%8s %10s %10s %10s\n", "minute", "median ms", "min ms", "max ms");
    double worst = 0.0;
    for (int first = 0; first < events; first += 60) {
        std::vector<double> offsets;
        for (int j = first; j < std::min(events, first + 60); ++j)
            offsets.push_back((double(start) + bursts[std::size_t(j)].begin * 1e9 - double(placed[std::size_t(j)])) / 1e6);
        std::sort(offsets.begin(), offsets.end());
        worst = std::max({worst, std::abs(offsets.front()), std::abs(offsets.back())});
        std::printf("%8d %+10.1f %+10.1f %+10.1f\n", first / 60 + 1, offsets[offsets.size() / 2], offsets.front(),
                    offsets.back());
    }
    std::printf("largest offset: %.1f ms\n", worst);
    return 0;
}
