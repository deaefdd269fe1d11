// Recording cost: 20 s of the full 1920x1080 primary display at 30 fps,
// recorded by ZTScreenRecorder and by ffmpeg's x11grab with the same encoder
// settings (libx264 veryfast, 8000 kbit/s, yuv420p), on the same content:
// a moving full-screen test pattern, then a mostly still desktop (an xterm
// printing a line a second). Each recorder runs in a child process of its
// own, so CPU time and peak memory come from wait4() of that child alone.
//
// Then the crash-safe writing: for recordings of each length given with
// --finish-lengths (seconds, default 60 and 600) the time from the stop to a
// playable regular file, and the writing cost of the crash-safe writer
// (fragments on disk as they come, the index in place at the end) against
// FFmpeg's plain MPEG-4 writing of the same packets, per recorded second.
//
// With --both-lengths, recordings through the recording coordinator with
// system sound and the microphone, as the program makes them (1080p30, the
// moving pattern): the time from the stop to the finish report, which comes
// once the file is final and playable, and the recorder's memory sampled
// every 5 s over the whole recording.
//
// Runs inside the test desktop:
//   scripts/test-desktop.sh run build/record_bench [--out DIR] [--seconds N] [--size WxH] [--fps N]
//       [--finish-lengths 60,600] [--both-lengths 600,3600]
// --seconds 0 leaves the comparison out.
// The recordings are kept in DIR (or $REELWRIGHT_BENCH_OUT, else
// ./record-bench-out).
#include "platform/Displays.h"
#include "platform/media/FragmentedMp4Output.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/RecordManager.h"
#include "recording/ZTScreenRecorder.h"
#include "shared/AppSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

extern char** environ;

namespace {

// The size and rate of the comparison (--size, --fps); the finish and the
// memory runs record 1080p at 30 fps.
int g_framesPerSecond = 30;

// ------------------------------------------------------------ child: content

// A full-screen test pattern that changes every frame: sliding colour bars
// and a bouncing square, painted at 60 Hz (as fast as the X server takes the
// pictures: at 3840x2160 about half of that). A tick whose picture did not
// change is no frame lost; our recorder leaves it out of the file.
class MovingPattern : public QWidget {
public:
    explicit MovingPattern(const QRect& rect)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint)
    {
        setGeometry(rect);
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_step;
            update();
        });
        m_timer.start(16);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue,
                                      Qt::black};
        QPainter p(this);
        const int barWidth = width() / 8;
        const int shift = (m_step * 7) % width();
        for (int i = -1; i < 9; ++i)
            p.fillRect(QRect(i * barWidth + shift % barWidth, 0, barWidth, height()), bars[(i + 8 + shift / barWidth) % 8]);
        const int x = std::abs((m_step * 13) % (2 * (width() - 200)) - (width() - 200));
        const int y = std::abs((m_step * 9) % (2 * (height() - 200)) - (height() - 200));
        p.fillRect(QRect(x, y, 200, 200), QColor((m_step * 5) % 256, 128, 255 - (m_step * 3) % 256));
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 48));
        p.drawText(QRect(0, height() - 120, width(), 120), Qt::AlignCenter, QString::number(m_step));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

int runMovingPattern(int argc, char** argv)
{
    QApplication app(argc, argv);
    const auto main = platform::Displays::activeDisplays();
    const QRect rect = main.isEmpty() ? QRect(0, 0, 1920, 1080) : main.first().pixelRect;
    MovingPattern pattern(rect);
    return app.exec();
}

// ------------------------------------------------------------ child: our recorder

class Reports : public AVRecorderDelegate {
public:
    void AVRecorderUpdateRecorderStatus(ZTAVRecorder*, qint64 status, const QVariantMap& info) override
    {
        if (status == statusCode(RecorderStatus::Started))
            started.store(true);
        if (status == statusCode(RecorderStatus::WriterError))
            std::fprintf(stderr, "record_bench: writer error %s\n",
                         qPrintable(info.value(QString(kAVRecorderErrorDomainKey)).toString()));
    }
    void AVRecorderDidFinishRecorderWithOutputFilePath(ZTAVRecorder*, const QString&) override { finished.store(true); }
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
};

bool waitFor(const std::atomic<bool>& flag, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!flag.load()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// CPU seconds of each thread of this process so far, by thread name.
void printThreadTimes()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    QMap<QString, double> byName;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile statFile(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        QFile commFile(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!statFile.open(QIODevice::ReadOnly) || !commFile.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = statFile.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            continue;
        byName[QString::fromUtf8(commFile.readAll().trimmed())] +=
            (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
    for (auto it = byName.begin(); it != byName.end(); ++it)
        std::fprintf(stderr, "record_bench: thread %-16s %6.2f cpu s\n", qPrintable(it.key()), it.value());
}

int runOurRecorder(int argc, char** argv, const QString& path, int seconds, int fps)
{
    QCoreApplication app(argc, argv);
    const auto displays = platform::Displays::activeDisplays();
    if (displays.isEmpty()) {
        std::fprintf(stderr, "record_bench: no display\n");
        return 2;
    }
    Reports reports;
    ZTScreenRecorder recorder;
    recorder.setDelegate(&reports);
    recorder.setScreenDisplayId(displays.first().displayId);
    recorder.setRecordScreenFrame(displays.first().frame);
    recorder.setRecordRect(QRectF(0, 0, displays.first().frame.width(), displays.first().frame.height()));
    recorder.setOutputFrameRate(fps);
    recorder.setCapturesCursor(true);
    recorder.setInputAudioDevices(std::nullopt);
    if (!recorder.startRecording(QUrl::fromLocalFile(path)) || !waitFor(reports.started, 10000)) {
        std::fprintf(stderr, "record_bench: our recorder did not start\n");
        return 2;
    }
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    if (qEnvironmentVariableIsSet("REELWRIGHT_BENCH_THREADS"))
        printThreadTimes();
    {
        // What the screen source handed on, the ticks it missed and the
        // frames the writer refused, for the driver.
        const ZTScreenRecorder::CaptureCounts c = recorder.captureCounts();
        QFile counts(path + QStringLiteral(".counts"));
        if (counts.open(QIODevice::WriteOnly))
            counts.write(QByteArray::number(qulonglong(c.delivered)) + ' ' + QByteArray::number(qulonglong(c.skipped))
                         + ' ' + QByteArray::number(qulonglong(c.dropped)));
    }
    QElapsedTimer stopToPlayable;
    stopToPlayable.start();
    recorder.stopRecording();
    if (!waitFor(reports.finished, 60000)) {
        std::fprintf(stderr, "record_bench: our recorder did not finish\n");
        return 2;
    }
    // The finish report comes once the file is a regular MPEG-4 on disk.
    QFile timing(path + QStringLiteral(".stop-ms"));
    if (timing.open(QIODevice::WriteOnly))
        timing.write(QByteArray::number(stopToPlayable.nsecsElapsed() / 1e6, 'f', 1));
    return 0;
}

// ------------------------------------------------------------ child: both sound sources

class BothReports : public RecorderManagerDelegate {
public:
    void RecorderManagerUpdateRecordingStatus(RecordManager*, const QString&, qint64 status, const QVariantMap&) override
    {
        if (status == statusCode(RecorderStatus::MergeDone))
            merged.store(true);
    }
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl&, double, bool,
                                                        const platform::Error* error) override
    {
        failed.store(error != nullptr);
        finished.store(true);
    }
    std::atomic<bool> finished{false};
    std::atomic<bool> failed{false};
    std::atomic<bool> merged{false};
};

int runBothSources(int argc, char** argv, const QString& path, int seconds)
{
    QApplication app(argc, argv);
    AppSettings::setBoolBeepOnStartOrStopRecord(false);
    AppSettings::setFPSName(QStringLiteral("30"));
    AppSettings::setSelectedAudioDevice(RecordAudioSource::Both);
    AppSettings::setBoolCaptureMouseCursor(true);
    const auto displays = platform::Displays::activeDisplays();
    if (displays.isEmpty())
        return 2;
    BothReports reports;
    RecordManager manager;
    manager.setDelegate(&reports);
    platform::Error error;
    if (!manager.startRegionRecord(QUrl::fromLocalFile(path), QRectF(QPointF(0, 0), displays.first().frame.size()), true,
                                   &error)) {
        std::fprintf(stderr, "record_bench: the coordinator did not start: %s\n", qPrintable(error.localizedDescription()));
        return 2;
    }
    QElapsedTimer recording;
    recording.start();
    while (recording.elapsed() < qint64(seconds) * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(20);
    }
    QElapsedTimer stopToPlayable;
    stopToPlayable.start();
    manager.stopRecord();
    while (!reports.finished.load() && stopToPlayable.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    const double stopMs = stopToPlayable.nsecsElapsed() / 1e6;
    if (!reports.finished.load() || reports.failed.load()) {
        std::fprintf(stderr, "record_bench: the recording did not finish cleanly\n");
        return 2;
    }
    QFile timing(path + QStringLiteral(".stop-ms"));
    if (timing.open(QIODevice::WriteOnly))
        timing.write(QByteArray::number(stopMs, 'f', 1) + (reports.merged.load() ? " merged" : " mixed"));
    return 0;
}

// ------------------------------------------------------------ driver

struct ChildCost {
    bool ok = false;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    long peakKilobytes = 0;
};

pid_t spawn(const QStringList& command)
{
    std::vector<QByteArray> storage;
    for (const QString& part : command)
        storage.push_back(part.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& part : storage)
        args.push_back(part.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    return pid;
}

// The resident memory of a process now, in kilobytes; -1 when unknown.
long residentKilobytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct RssSample {
    double seconds = 0.0; // since the child started
    long kilobytes = 0;
};

// Runs a child to its end; with `samples`, its resident memory every 5 s.
ChildCost runMeasured(const QStringList& command, std::vector<RssSample>* samples = nullptr)
{
    ChildCost cost;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawn(command);
    if (pid < 0)
        return cost;
    int status = 0;
    rusage usage{};
    qint64 nextSample = 0;
    for (;;) {
        const pid_t done = wait4(pid, &status, samples ? WNOHANG : 0, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return cost;
        if (timer.elapsed() >= nextSample) {
            const long rss = residentKilobytes(pid);
            if (rss > 0)
                samples->push_back({timer.elapsed() / 1000.0, rss});
            nextSample += 5000;
        }
        QThread::msleep(100);
    }
    cost.wallSeconds = timer.elapsed() / 1000.0;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
    cost.peakKilobytes = usage.ru_maxrss;
    return cost;
}

void stopChild(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

struct FileFacts {
    qint64 frames = 0;
    double duration = 0.0;
};

FileFacts probeFile(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                                            QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                            QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=nb_read_packets,duration"), QStringLiteral("-of"),
                                            QStringLiteral("json"), path});
    probe.waitForFinished(60000);
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray();
    FileFacts facts;
    if (!streams.isEmpty()) {
        const QJsonObject s = streams.first().toObject();
        facts.frames = s.value("nb_read_packets").toString().toLongLong();
        facts.duration = s.value("duration").toString().toDouble();
    }
    return facts;
}

// What our recorder reported: frames the screen source handed on, ticks it
// missed (late, or every pooled frame still held downstream) and frames the
// writer refused (its queue full). A frame lost is a tick missed or a frame
// refused; a frame handed on whose picture had not changed is not lost,
// though it is not in the file (the frame before it lasts on).
struct SourceCounts {
    qint64 delivered = -1;
    qint64 skipped = -1;
    qint64 dropped = -1;
    qint64 lost() const { return skipped + dropped; }
};

// ffmpeg's own count of the frames it gave twice to keep its constant rate:
// the ticks its grab missed (x11grab stamps each grab with its real time),
// from the last report of its -progress file; -1 when there is none.
qint64 ffmpegDuplicates(const QString& progressFile)
{
    QFile file(progressFile);
    qint64 duplicates = -1;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("dup_frames="))
                duplicates = line.mid(11).trimmed().toLongLong();
    return duplicates;
}

SourceCounts readCounts(const QString& recording)
{
    QFile file(recording + QStringLiteral(".counts"));
    SourceCounts counts;
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> parts = file.readAll().split(' ');
        if (parts.size() == 3) {
            counts.delivered = parts[0].toLongLong();
            counts.skipped = parts[1].toLongLong();
            counts.dropped = parts[2].toLongLong();
        }
    }
    return counts;
}

struct Row {
    QString content;
    QString recorder;
    ChildCost cost;
    FileFacts file;
    SourceCounts source; // ours only
    qint64 duplicated = -1; // ffmpeg only
};

void printRow(const Row& r, int seconds)
{
    const double recorded = r.file.duration > 0 ? r.file.duration : seconds;
    QString ticks;
    if (r.source.delivered >= 0)
        ticks = QStringLiteral("  lost %1 (%2 ticks missed, %3 refused by the writer)")
                    .arg(r.source.lost())
                    .arg(r.source.skipped)
                    .arg(r.source.dropped);
    else if (r.duplicated >= 0)
        ticks = QStringLiteral("  ticks missed %1 (frames it duplicated)").arg(r.duplicated);
    std::printf("%-7s %-8s  cpu/s %5.2f  frames in file %5lld of %5d ticks  duration %6.2f s  peak %6.1f MB%s%s\n",
                qPrintable(r.content), qPrintable(r.recorder), r.cost.cpuSeconds / recorded,
                static_cast<long long>(r.file.frames), seconds * g_framesPerSecond, r.file.duration,
                r.cost.peakKilobytes / 1024.0, qPrintable(ticks), r.cost.ok ? "" : "  (FAILED)");
}

// The load of the machine while a run went on: the 1-minute load average.
double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

QString xrandr(const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    const bool finished = process.waitForFinished(20000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Makes the test desktop's primary monitor `size` and turns the others off,
// so that the whole screen is one display of that size. A mode of that size
// is added (reduced blanking at 60 Hz) when the output lacks one. The X
// screen must be large enough (the test desktop's is 3840x2160).
bool resizeDesktop(const QSize& size)
{
    const QStringList lines = xrandr({QStringLiteral("--query")}).split(QLatin1Char('\n'));
    QString primary;
    QStringList others;
    for (const QString& line : lines) {
        if (!line.contains(QLatin1String(" connected")))
            continue;
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        if (primary.isEmpty() && line.contains(QLatin1String(" primary")))
            primary = name;
        else
            others << name;
    }
    if (primary.isEmpty() && !others.isEmpty())
        primary = others.takeFirst();
    if (primary.isEmpty())
        return false;
    const QString mode = QStringLiteral("%1x%2_bench").arg(size.width()).arg(size.height());
    if (!xrandr({QStringLiteral("--query")}).contains(mode)) {
        const int hTotal = size.width() + 160;
        const int vTotal = size.height() + 62;
        const double clockMHz = hTotal * double(vTotal) * 60.0 / 1e6;
        xrandr({QStringLiteral("--newmode"), mode, QString::number(clockMHz, 'f', 2), QString::number(size.width()),
                QString::number(size.width() + 48), QString::number(size.width() + 80), QString::number(hTotal),
                QString::number(size.height()), QString::number(size.height() + 3),
                QString::number(size.height() + 8), QString::number(vTotal), QStringLiteral("+hsync"),
                QStringLiteral("-vsync")});
        xrandr({QStringLiteral("--addmode"), primary, mode});
    }
    QStringList arguments;
    for (const QString& other : others)
        arguments << QStringLiteral("--output") << other << QStringLiteral("--off");
    arguments << QStringLiteral("--output") << primary << QStringLiteral("--mode") << mode << QStringLiteral("--pos")
              << QStringLiteral("0x0") << QStringLiteral("--primary");
    bool ok = false;
    xrandr(arguments, &ok);
    if (!ok)
        return false;
    // The window manager and the X server settle; the display list follows.
    for (int i = 0; i < 50; ++i) {
        const auto displays = platform::Displays::activeDisplays();
        if (displays.size() == 1 && displays.first().pixelRect.size() == size)
            return true;
        QThread::msleep(100);
    }
    return false;
}

int runDriver(const QString& self, const QString& outFolder, int seconds, const QSize& size)
{
    QDir().mkpath(outFolder);
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty() || platform::Displays::activeDisplays().isEmpty()) {
        std::fprintf(stderr, "record_bench: run it inside the test desktop (scripts/test-desktop.sh run ...)\n");
        return 2;
    }
    if (size.isValid() && !resizeDesktop(size)) {
        std::fprintf(stderr, "record_bench: the desktop cannot be made %dx%d\n", size.width(), size.height());
        return 2;
    }
    const auto displays = platform::Displays::activeDisplays();
    const QRect primary = displays.first().pixelRect;
    const QString sizeText = QStringLiteral("%1x%2").arg(primary.width()).arg(primary.height());
    std::printf("recording %s at %d fps for %d s, each recorder on the same content; load average %.1f\n",
                qPrintable(sizeText), g_framesPerSecond, seconds, loadAverage());
    std::fflush(stdout);

    std::vector<Row> rows;
    for (const QString content : {QStringLiteral("moving"), QStringLiteral("still")}) {
        pid_t contentPid = -1;
        if (content == QLatin1String("moving"))
            contentPid = spawn({self, QStringLiteral("--moving-pattern")});
        else
            contentPid = spawn({QStringLiteral("xterm"), QStringLiteral("-geometry"), QStringLiteral("80x24+200+200"),
                                QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("while :; do date; sleep 1; done")});
        QThread::sleep(2); // mapped and drawing

        const QString ours = outFolder + QStringLiteral("/%1-reelwright.mp4").arg(content);
        const QString theirs = outFolder + QStringLiteral("/%1-ffmpeg.mp4").arg(content);
        QFile::remove(ours);
        QFile::remove(theirs);
        Row our{content, QStringLiteral("ours"),
                runMeasured({self, QStringLiteral("--record-ours"), ours, QString::number(seconds),
                             QString::number(g_framesPerSecond)}),
                {},
                {}};
        our.file = probeFile(ours);
        our.source = readCounts(ours);
        Row ffmpeg{content, QStringLiteral("ffmpeg"),
                   runMeasured({QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-progress"), theirs + QStringLiteral(".progress"),
                                QStringLiteral("-f"), QStringLiteral("x11grab"),
                                QStringLiteral("-framerate"), QString::number(g_framesPerSecond),
                                QStringLiteral("-video_size"), sizeText, QStringLiteral("-i"),
                                display + QStringLiteral("+%1,%2").arg(primary.x()).arg(primary.y()),
                                QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                                QStringLiteral("-b:v"), QStringLiteral("8000k"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("yuv420p"), theirs}),
                   {},
                   {}};
        ffmpeg.file = probeFile(theirs);
        ffmpeg.duplicated = ffmpegDuplicates(theirs + QStringLiteral(".progress"));
        stopChild(contentPid);
        printRow(our, seconds);
        printRow(ffmpeg, seconds);
        std::fflush(stdout);
        rows.push_back(our);
        rows.push_back(ffmpeg);
    }

    std::printf("\nratios ours/ffmpeg (load average now %.1f)\n", loadAverage());
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
        const Row& o = rows[i];
        const Row& f = rows[i + 1];
        const double oCpu = o.cost.cpuSeconds / (o.file.duration > 0 ? o.file.duration : seconds);
        const double fCpu = f.cost.cpuSeconds / (f.file.duration > 0 ? f.file.duration : seconds);
        std::printf("%-7s cpu %.2f  peak memory %.2f (ours %.0f MB)  frames lost by ours %lld of %d (ticks ffmpeg "
                    "missed %lld)\n",
                    qPrintable(o.content), fCpu > 0 ? oCpu / fCpu : 0.0,
                    f.cost.peakKilobytes > 0 ? double(o.cost.peakKilobytes) / f.cost.peakKilobytes : 0.0,
                    o.cost.peakKilobytes / 1024.0, static_cast<long long>(o.source.lost()),
                    seconds * g_framesPerSecond, static_cast<long long>(f.duplicated));
    }
    return 0;
}

// ------------------------------------------------------------ crash-safe writing

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

int topLevelIndexes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    for (qint64 offset = 0; offset + 8 <= file.size();) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        quint64 size = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
                       | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
        if (size == 1 && header.size() >= 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | quint8(header[i]);
        }
        if (header.mid(4, 4) == "moov")
            ++count;
        if (size < 8)
            break;
        offset += qint64(size);
    }
    return count;
}

struct Packets {
    AVFormatContext* input = nullptr;
    std::vector<AVPacket*> packets;
    double seconds = 0.0;
    ~Packets()
    {
        for (AVPacket* p : packets)
            av_packet_free(&p);
        avformat_close_input(&input);
    }
};

// Every packet of a recording, each stream's times moved to start at 0.
bool readPackets(const QString& path, Packets& out)
{
    if (avformat_open_input(&out.input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(out.input, nullptr) < 0)
        return false;
    std::vector<std::int64_t> first(out.input->nb_streams, AV_NOPTS_VALUE);
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (av_read_frame(out.input, packet) < 0) {
            av_packet_free(&packet);
            break;
        }
        auto& start = first[std::size_t(packet->stream_index)];
        if (start == AV_NOPTS_VALUE)
            start = packet->dts;
        packet->dts -= start;
        packet->pts -= start;
        out.packets.push_back(packet);
    }
    out.seconds = out.input->duration / double(AV_TIME_BASE);
    return !out.packets.empty();
}

AVFormatContext* outputLike(const Packets& in)
{
    AVFormatContext* format = nullptr;
    avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr);
    for (unsigned i = 0; i < in.input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(format, nullptr);
        avcodec_parameters_copy(stream->codecpar, in.input->streams[i]->codecpar);
        stream->codecpar->codec_tag = 0;
        stream->time_base = in.input->streams[i]->time_base;
    }
    return format;
}

bool writePackets(AVFormatContext* format, const Packets& in, const std::function<bool(double)>& afterPacket)
{
    AVPacket* copy = av_packet_alloc();
    bool ok = true;
    for (const AVPacket* packet : in.packets) {
        av_packet_ref(copy, packet);
        const AVStream* stream = in.input->streams[copy->stream_index];
        av_packet_rescale_ts(copy, stream->time_base, format->streams[copy->stream_index]->time_base);
        const double at = copy->dts * av_q2d(format->streams[copy->stream_index]->time_base);
        ok = av_interleaved_write_frame(format, copy) >= 0 && afterPacket(at);
        if (!ok)
            break;
    }
    av_packet_free(&copy);
    return ok;
}

// FFmpeg's plain MPEG-4 writing, as the writer did before it was crash-safe:
// one index at the end, nothing flushed to disk on purpose.
double plainWritingCpu(const Packets& in, const QString& path)
{
    const double before = processCpuSeconds();
    AVFormatContext* format = outputLike(in);
    bool ok = avio_open(&format->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0
              && avformat_write_header(format, nullptr) >= 0
              && writePackets(format, in, [](double) { return true; }) && av_write_trailer(format) >= 0;
    avio_closep(&format->pb);
    avformat_free_context(format);
    return ok ? processCpuSeconds() - before : -1.0;
}

// The crash-safe writing of the same packets: a fragment a second, each on
// disk soon after, and the index in place at the end.
double crashSafeWritingCpu(const Packets& in, const QString& path)
{
    // The output, as the recorder's, never writes over a file: the round
    // before left one there.
    QFile::remove(path);
    const double before = processCpuSeconds();
    platform::FragmentedMp4Output output;
    if (!output.open(path))
        return -1.0;
    AVFormatContext* format = outputLike(in);
    format->pb = output.io();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    platform::FragmentedMp4Output::prepareMuxer(format, &options);
    platform::mp4::RecordingMark mark;
    for (unsigned i = 0; i < in.input->nb_streams; ++i)
        mark.zeroByTrack[i + 1] = 0;
    std::uint64_t packets = 0;
    double cutAt = 0.0;
    bool ok = avformat_write_header(format, &options) >= 0 && output.commitHeader(mark)
              && writePackets(format, in, [&](double at) {
                     ++packets;
                     if (at - cutAt < 1.0)
                         return true;
                     cutAt = at;
                     return av_write_frame(format, nullptr) >= 0 && output.commit(packets);
                 })
              && av_write_trailer(format) >= 0 && output.commit(packets);
    av_dict_free(&options);
    format->pb = nullptr;
    avformat_free_context(format);
    ok = ok && output.finish().outcome == platform::RecordingFinish::Outcome::Finished;
    return ok ? processCpuSeconds() - before : -1.0;
}

int runFinishBench(const QString& self, const QString& outFolder, const QList<int>& lengths)
{
    if (lengths.isEmpty())
        return 0;
    QDir().mkpath(outFolder);
    std::printf("\nstop to playable file (target: under 0.5 s, whatever the length)\n");
    std::fflush(stdout);
    QString forWritingCost;
    double recorderCpuPerSecond = 0.0;
    for (int length : lengths) {
        const pid_t contentPid = spawn({self, QStringLiteral("--moving-pattern")});
        QThread::sleep(2);
        const QString path = outFolder + QStringLiteral("/finish-%1s.mp4").arg(length);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".stop-ms"));
        const ChildCost cost = runMeasured(
            {self, QStringLiteral("--record-ours"), path, QString::number(length), QString::number(g_framesPerSecond)});
        stopChild(contentPid);
        QFile timing(path + QStringLiteral(".stop-ms"));
        const double stopMs = timing.open(QIODevice::ReadOnly) ? timing.readAll().toDouble() : -1.0;
        const FileFacts facts = probeFile(path);
        const double cpuPerSecond = cost.cpuSeconds / (facts.duration > 0 ? facts.duration : length);
        std::printf("%5d s  stop to playable %6.3f s  file %7.1f MB  duration %7.2f s  frames %6lld  cpu/s %5.2f  "
                    "indexes %d%s\n",
                    length, stopMs / 1000.0, QFileInfo(path).size() / 1e6, facts.duration,
                    static_cast<long long>(facts.frames), cpuPerSecond, topLevelIndexes(path),
                    cost.ok && stopMs >= 0 ? "" : "  (FAILED)");
        std::fflush(stdout);
        if (forWritingCost.isEmpty()) {
            forWritingCost = path;
            recorderCpuPerSecond = cpuPerSecond;
        }
    }
    if (forWritingCost.isEmpty())
        return 0;

    // The same packets written both ways, three times each, in this process.
    Packets packets;
    if (!readPackets(forWritingCost, packets)) {
        std::fprintf(stderr, "record_bench: %s cannot be read\n", qPrintable(forWritingCost));
        return 2;
    }
    std::vector<double> plain, safe;
    for (int round = 0; round < 3; ++round) {
        plain.push_back(plainWritingCpu(packets, outFolder + QStringLiteral("/rewrite-plain.mp4")));
        safe.push_back(crashSafeWritingCpu(packets, outFolder + QStringLiteral("/rewrite-crash-safe.mp4")));
    }
    std::sort(plain.begin(), plain.end());
    std::sort(safe.begin(), safe.end());
    const double extraPerSecond = (safe[1] - plain[1]) / packets.seconds;
    std::printf("\nwriting %.0f s of recorded packets (median of 3): plain MPEG-4 %.3f cpu s, crash-safe %.3f cpu s\n"
                "crash-safe writing adds %.4f cpu s per recorded second: %+.2f %% of the recorder's %.2f cpu/s "
                "(target: at most +3 %%)\n",
                packets.seconds, plain[1], safe[1], extraPerSecond,
                recorderCpuPerSecond > 0 ? 100.0 * extraPerSecond / recorderCpuPerSecond : 0.0, recorderCpuPerSecond);
    return 0;
}

QString pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Recordings with both sound sources through the coordinator, one of each
// length: stop to playable, whether a merge had to run, the memory over time.
int runBothSourcesBench(const QString& self, const QString& outFolder, const QList<int>& lengths)
{
    if (lengths.isEmpty())
        return 0;
    QDir().mkpath(outFolder);
    std::printf("\nstop to playable with system sound and the microphone (target: under 0.5 s, whatever the length)\n");
    std::fflush(stdout);
    // The virtual device an installation leaves, for the run.
    const QString virtualDevice = QStringLiteral("Brindleway_AudioDevice");
    QString module;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}).contains(virtualDevice))
        module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=") + virtualDevice,
                        QStringLiteral("sink_properties=device.description=") + virtualDevice});
    for (int length : lengths) {
        const pid_t contentPid = spawn({self, QStringLiteral("--moving-pattern")});
        QThread::sleep(2);
        const QString path = outFolder + QStringLiteral("/both-%1s.mp4").arg(length);
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".stop-ms"));
        const double loadBefore = loadAverage();
        std::vector<RssSample> memory;
        const ChildCost cost =
            runMeasured({self, QStringLiteral("--record-both"), path, QString::number(length)}, &memory);
        stopChild(contentPid);
        QFile timing(path + QStringLiteral(".stop-ms"));
        const QList<QByteArray> said = timing.open(QIODevice::ReadOnly) ? timing.readAll().split(' ') : QList<QByteArray>();
        const double stopMs = said.value(0).isEmpty() ? -1.0 : said.value(0).toDouble();
        const FileFacts facts = probeFile(path);
        // Memory: after the first minute (the encoder's buffers are made),
        // its largest, and at the end.
        long settled = 0, largest = 0, last = 0;
        for (const RssSample& sample : memory) {
            if (sample.seconds >= 60.0 && settled == 0)
                settled = sample.kilobytes;
            largest = std::max(largest, sample.kilobytes);
            last = sample.kilobytes;
        }
        std::printf("%5d s  stop to playable %6.3f s (%s)  file %7.1f MB  duration %7.2f s  frames %6lld  cpu/s %5.2f  "
                    "load %.1f-%.1f%s\n",
                    length, stopMs / 1000.0, said.value(1).constData(), QFileInfo(path).size() / 1e6, facts.duration,
                    static_cast<long long>(facts.frames), cost.cpuSeconds / (facts.duration > 0 ? facts.duration : length),
                    loadBefore, loadAverage(), cost.ok && stopMs >= 0 ? "" : "  (FAILED)");
        std::printf("       memory: %.1f MB after a minute, %.1f MB at most, %.1f MB at the end: %+.1f MB since the "
                    "first minute (peak %.1f MB)\n",
                    settled / 1024.0, largest / 1024.0, last / 1024.0, (last - settled) / 1024.0,
                    cost.peakKilobytes / 1024.0);
        // Every ten minutes, the memory then.
        for (const RssSample& sample : memory)
            if (std::fmod(sample.seconds, 600.0) < 5.0 && sample.seconds >= 600.0)
                std::printf("       at %4.0f min: %.1f MB\n", sample.seconds / 60.0, sample.kilobytes / 1024.0);
        std::fflush(stdout);
    }
    if (!module.isEmpty())
        pactl({QStringLiteral("unload-module"), module});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.size() >= 2 && args[1] == QLatin1String("--moving-pattern"))
        return runMovingPattern(argc, argv);
    if (args.size() >= 5 && args[1] == QLatin1String("--record-ours"))
        return runOurRecorder(argc, argv, args[2], args[3].toInt(), args[4].toInt());
    if (args.size() >= 4 && args[1] == QLatin1String("--record-both"))
        return runBothSources(argc, argv, args[2], args[3].toInt());

    QString out = qEnvironmentVariable("REELWRIGHT_BENCH_OUT");
    int seconds = 20;
    QSize size; // invalid: the desktop as it is
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--out"))
            out = args[i + 1];
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--fps"))
            g_framesPerSecond = std::clamp(args[i + 1].toInt(), 1, 120);
        else if (args[i] == QLatin1String("--size")) {
            const QStringList parts = args[i + 1].split(QLatin1Char('x'));
            if (parts.size() == 2)
                size = QSize(parts[0].toInt(), parts[1].toInt());
        }
    }
    if (out.isEmpty())
        out = QDir::currentPath() + QStringLiteral("/record-bench-out");
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const QString selfPath = length > 0 ? QString::fromLocal8Bit(self, static_cast<int>(length)) : args[0];
    QList<int> finishLengths{60, 600};
    QList<int> bothLengths;
    for (int i = 1; i + 1 < args.size(); ++i) {
        for (auto [option, list] : {std::pair{"--finish-lengths", &finishLengths}, std::pair{"--both-lengths", &bothLengths}}) {
            if (args[i] != QLatin1String(option))
                continue;
            list->clear();
            for (const QString& length : args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                list->append(std::max(1, length.toInt()));
        }
    }
    if (seconds > 0) {
        const int status = runDriver(selfPath, out, seconds, size);
        if (status != 0)
            return status;
    }
    const int status = runFinishBench(selfPath, out, finishLengths);
    if (status != 0)
        return status;
    return runBothSourcesBench(selfPath, out, bothLengths);
}
