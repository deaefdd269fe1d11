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
// With --microphone-drift P the recording has both sound sources, mixed
// while it records: the system sound and a microphone of its own whose clock
// runs P per cent fast (negative: slow) against the sound server's
// (avsync::PacedMicrophone), each with a burst of its own tone at every
// flash; the rates both deliver at are measured first, and the offsets are
// printed for each source and between them.
//
// Runs inside the test desktop:
//   scripts/test-desktop.sh run build/bench/av_sync_bench [--minutes N] [--pauses N] [--pause-seconds S]
//       [--microphone-drift P] [--out DIR]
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
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

const QString kVirtualDevice = QStringLiteral("Brindleway_AudioDevice");
const QString kMicrophone = QStringLiteral("ReelwrightBenchMicrophone");
const QRect kFlashRect(200, 200, 160, 160); // X pixels of the primary display
constexpr double kTone = 440.0;
constexpr double kMicrophoneTone = 1000.0;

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

// Each burst's offset against its flash (positive: sound late), each
// stretch lined up on its own flashes. Also what each stretch's start moved
// beyond the time paused before it, when `moved` is given.
std::vector<double> offsetsOf(const std::vector<avsync::FlashFrames>& flashes, const std::vector<std::int64_t>& flashNs,
                              const std::vector<avsync::Burst>& bursts, const std::vector<std::int64_t>& placed,
                              const std::vector<int>& stretchEvents, const std::vector<std::int64_t>& pausedNs,
                              std::vector<double>* moved)
{
    std::vector<double> offsets;
    std::int64_t firstStartNs = 0;
    for (std::size_t k = 0, first = 0; k < stretchEvents.size(); first += std::size_t(stretchEvents[k]), ++k) {
        const std::size_t n = std::size_t(stretchEvents[k]);
        const std::vector<avsync::FlashFrames> someFlashes(flashes.begin() + std::ptrdiff_t(first),
                                                           flashes.begin() + std::ptrdiff_t(first + n));
        const std::vector<std::int64_t> someNs(flashNs.begin() + std::ptrdiff_t(first),
                                               flashNs.begin() + std::ptrdiff_t(first + n));
        const std::int64_t startNs = avsync::fileStartNs(someFlashes, someNs);
        if (k == 0)
            firstStartNs = startNs;
        for (std::size_t j = first; j < first + n; ++j)
            offsets.push_back((double(startNs) + bursts[j].begin * 1e9 - double(placed[j])) / 1e6);
        if (moved)
            moved->push_back(double(startNs - firstStartNs - pausedNs[k]) / 1e6);
    }
    return offsets;
}

// Per minute of recording: the median and extremes of each column; returns
// the largest offset of each.
std::vector<double> printPerMinute(const std::vector<const char*>& names, const std::vector<std::vector<double>>& columns)
{
    std::printf("%8s", "minute");
    for (const char* name : names)
        std::printf(" %30s", name);
    std::printf("\n%8s", "");
    for (std::size_t c = 0; c < names.size(); ++c)
        std::printf(" %10s%10s%10s", "median ms", "min ms", "max ms");
    std::printf("\n");
    std::vector<double> worst(columns.size(), 0.0);
    const std::size_t events = columns.front().size();
    for (std::size_t first = 0; first < events; first += 60) {
        std::printf("%8zu", first / 60 + 1);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            std::vector<double> minute(columns[c].begin() + std::ptrdiff_t(first),
                                       columns[c].begin() + std::ptrdiff_t(std::min(events, first + 60)));
            std::sort(minute.begin(), minute.end());
            worst[c] = std::max({worst[c], std::abs(minute.front()), std::abs(minute.back())});
            std::printf(" %+10.1f%+10.1f%+10.1f", minute[minute.size() / 2], minute.front(), minute.back());
        }
        std::printf("\n");
    }
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int minutes = 30;
    int pauses = 0;
    double pauseSeconds = 5.0;
    std::optional<double> microphoneDrift;
    QString out = QStringLiteral("av-sync-bench-out");
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--minutes"))
            minutes = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--pauses"))
            pauses = std::max(0, arguments[i + 1].toInt());
        else if (arguments[i] == QLatin1String("--pause-seconds"))
            pauseSeconds = std::max(0.5, arguments[i + 1].toDouble());
        else if (arguments[i] == QLatin1String("--microphone-drift"))
            microphoneDrift = arguments[i + 1].toDouble();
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
    std::unique_ptr<avsync::PacedMicrophone> microphone;
    if (microphoneDrift) {
        microphone = std::make_unique<avsync::PacedMicrophone>(kMicrophone, 1.0 + *microphoneDrift / 100.0);
        if (!microphone->start(&why)) {
            std::fprintf(stderr, "av_sync_bench: no microphone of its own: %s\n", qPrintable(why));
            return 2;
        }
        // The drift as the sound server delivers it, both sources at once.
        // An idle null sink renders seconds at a time: a suspend and resume
        // makes it render in the short blocks the measuring stream asks for.
        pactl({QStringLiteral("suspend-sink"), kVirtualDevice, QStringLiteral("1")});
        pactl({QStringLiteral("suspend-sink"), kVirtualDevice, QStringLiteral("0")});
        double systemRate = 0.0, microphoneRate = 0.0;
        std::thread system([&] { systemRate = avsync::deliveredFramesPerSecond(kVirtualDevice + ".monitor", 30.0); });
        microphoneRate = avsync::deliveredFramesPerSecond(kMicrophone, 30.0);
        system.join();
        std::printf("delivered over 30 s: system sound %.1f frames/s, microphone %.1f frames/s: the microphone "
                    "%+.3f %% against the system sound\n",
                    systemRate, microphoneRate, systemRate > 0 ? (microphoneRate / systemRate - 1.0) * 100.0 : 0.0);
    }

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
    QList<platform::AudioCaptureDevice> devices{device};
    if (microphone)
        devices.append(platform::AudioCaptureDevice{kMicrophone, kMicrophone});
    recorder.setInputAudioDevices(devices);
    if (!recorder.startRecording(QUrl::fromLocalFile(path))) {
        std::fprintf(stderr, "av_sync_bench: the recorder did not start\n");
        return 2;
    }
    std::printf("recording %d min into %s, paused %d times for %.1f s%s; load average %.1f\n", minutes,
                qPrintable(path), pauses, pauseSeconds,
                microphone ? qPrintable(QStringLiteral(", with a microphone %1 %2 % off")
                                            .arg(*microphoneDrift > 0 ? "fast" : "slow")
                                            .arg(std::abs(*microphoneDrift)))
                           : "",
                loadAverage());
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
        std::vector<avsync::TonedSink> sinks{{&player, kTone}};
        if (microphone)
            sinks.push_back({microphone.get(), kMicrophoneTone});
        const std::vector<std::int64_t> some = avsync::flashAndBurst(flasher, sinks, eventsPerStretch, 0.05);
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
    // What the pauses left in the file: how far each stretch's start moved
    // from the first one's beyond the time paused before it (a gap,
    // positive; about a frame is the pause's own edge).
    std::vector<double> moved;
    const std::vector<double> offsets = offsetsOf(flashes, flashNs, bursts, placed, stretchEvents, pausedNs, &moved);
    std::printf("%8s %8s %14s %14s\n", "stretch", "events", "paused ms", "left ms");
    for (std::size_t k = 0; k < stretchEvents.size(); ++k)
        std::printf("%8zu %8d %14.1f %+14.1f\n", k + 1, stretchEvents[k], double(pausedNs[k]) / 1e6, moved[k]);
    if (!microphone) {
        const double worst = printPerMinute({"system sound"}, {offsets}).front();
        std::printf("largest offset: %.1f ms; load average now %.1f\n", worst, loadAverage());
        return 0;
    }
    const auto microphoneBursts = avsync::burstsIn(path, kMicrophoneTone);
    const std::vector<std::int64_t> microphonePlaced = microphone->placedNs();
    std::printf("microphone bursts %zu, placed %zu (of %d)\n", microphoneBursts.size(), microphonePlaced.size(), events);
    if (microphoneBursts.size() != std::size_t(events) || microphonePlaced.size() != std::size_t(events)) {
        std::fprintf(stderr, "av_sync_bench: the recording does not hold every burst of the microphone\n");
        return 1;
    }
    const std::vector<double> microphoneOffsets =
        offsetsOf(flashes, flashNs, microphoneBursts, microphonePlaced, stretchEvents, pausedNs, nullptr);
    std::vector<double> apart;
    for (std::size_t j = 0; j < offsets.size(); ++j)
        apart.push_back(microphoneOffsets[j] - offsets[j]);
    const std::vector<double> worst = printPerMinute(
        {"system sound vs picture", "microphone vs picture", "microphone vs system sound"},
        {offsets, microphoneOffsets, apart});
    std::printf("largest offset: system sound %.1f ms, microphone %.1f ms, between them %.1f ms; load average now "
                "%.1f\n",
                worst[0], worst[1], worst[2], loadAverage());
    return 0;
}
