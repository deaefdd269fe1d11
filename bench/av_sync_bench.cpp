// Sound against picture over a long recording: a system-sound recording of a
// small flashing window (30 minutes unless told otherwise) with a tone burst
// played into the virtual device at each flash, once a second, paused and
// resumed --pauses times on the way (each pause --pause-seconds long); then
// where each burst lies in the file against its flash (tests/recording/
// support/AvSync.h), printed as the offset over time. Each stretch between
// pauses is lined up with the monotonic clock on its own flashes, so what a
// pause leaves behind (a gap, sound and picture parted) shows as the jump
// from one stretch to the next. The goal: within 20 ms after an hour, with
// no growth over time.
//
// Runs inside the test desktop:
//   scripts/test-desktop.sh run build/bench/av_sync_bench [--minutes N] [--pauses N] [--pause-seconds S] [--out DIR]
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
#include <cstdlib>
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

double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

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
    int pauses = 0;
    double pauseSeconds = 5.0;
    QString out = QStringLiteral("av-sync-bench-out");
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--minutes"))
            minutes = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--pauses"))
            pauses = std::max(0, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--pause-seconds"))
            pauseSeconds = std::max(0.5, arguments[i + 1].toDouble());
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
    std::printf("recording %d min into %s, paused %d times for %.1f s; load average %.1f\n", minutes, qPrintable(path),
                pauses, pauseSeconds, loadAverage());
    std::fflush(stdout);

    // Stretches of events between the pauses; each begins with 1.5 s to
    // settle and ends a second after its last event.
    const int stretches = pauses + 1;
    const int eventsPerStretch = std::max(1, minutes * 60 / stretches - 3);
    std::vector<std::int64_t> flashNs;
    std::vector<int> stretchEvents;
    std::vector<std::int64_t> pausedNs; // each stretch: the time paused before it, all told
    std::int64_t paused = 0;
    for (int k = 0; k < stretches; ++k) {
        if (k > 0) {
            const std::int64_t pausedAt = avsync::monotonicNowNs();
            recorder.pauseRecording();
            const std::int64_t resumeAt = pausedAt + std::int64_t(pauseSeconds * 1e9);
            while (avsync::monotonicNowNs() < resumeAt) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
            }
            recorder.resumeRecording();
            paused += avsync::monotonicNowNs() - pausedAt;
        }
        pausedNs.push_back(paused);
        const std::vector<std::int64_t> some = avsync::flashAndBurst(flasher, player, eventsPerStretch, kTone, 0.05);
        flashNs.insert(flashNs.end(), some.begin(), some.end());
        stretchEvents.push_back(int(some.size()));
    }
    const int events = int(flashNs.size());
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
    // Each burst's offset against its flash (positive: sound late), each
    // stretch on its own start; and how far each stretch's start moved from
    // the first one's beyond the time paused before it: what the pauses left
    // in the file (a gap, positive; about a frame is the pause's own edge).
    std::vector<double> offsets;
    std::int64_t firstStartNs = 0;
    std::printf("%8s %8s %14s %14s\n", "stretch", "events", "paused ms", "left ms");
    for (int k = 0, first = 0; k < stretches; first += stretchEvents[std::size_t(k)], ++k) {
        const int n = stretchEvents[std::size_t(k)];
        const std::vector<avsync::FlashFrames> someFlashes(flashes.begin() + first, flashes.begin() + first + n);
        const std::vector<std::int64_t> someNs(flashNs.begin() + first, flashNs.begin() + first + n);
        const std::int64_t startNs = avsync::fileStartNs(someFlashes, someNs);
        if (k == 0)
            firstStartNs = startNs;
        for (int j = first; j < first + n; ++j)
            offsets.push_back((double(startNs) + bursts[std::size_t(j)].begin * 1e9 - double(placed[std::size_t(j)])) / 1e6);
        std::printf("%8d %8d %14.1f %+14.1f\n", k + 1, n, double(pausedNs[std::size_t(k)]) / 1e6,
                    double(startNs - firstStartNs - pausedNs[std::size_t(k)]) / 1e6);
    }
    // Per minute of recording: the offsets' median and extremes.
    std::printf("%8s %10s %10s %10s\n", "minute", "median ms", "min ms", "max ms");
    double worst = 0.0;
    for (int first = 0; first < events; first += 60) {
        std::vector<double> minute(offsets.begin() + first, offsets.begin() + std::min(events, first + 60));
        std::sort(minute.begin(), minute.end());
        worst = std::max({worst, std::abs(minute.front()), std::abs(minute.back())});
        std::printf("%8d %+10.1f %+10.1f %+10.1f\n", first / 60 + 1, minute[minute.size() / 2], minute.front(),
                    minute.back());
    }
    std::printf("largest offset: %.1f ms; load average now %.1f\n", worst, loadAverage());
    return 0;
}
