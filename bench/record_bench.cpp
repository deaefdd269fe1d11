// Recording cost: 20 s of the full 1920x1080 primary display at 30 fps,
// recorded by ZTScreenRecorder and by ffmpeg's x11grab with the same encoder
// settings (libx264 veryfast, 8000 kbit/s, yuv420p), on the same content:
// a moving full-screen test pattern, then a mostly still desktop (an xterm
// printing a line a second). Each recorder runs in a child process of its
// own, so CPU time and peak memory come from wait4() of that child alone.
//
// Runs inside the test desktop:
//   scripts/test-desktop.sh run build/record_bench [--out DIR] [--seconds N]
// The recordings are kept in DIR (or $REELWRIGHT_BENCH_OUT, else
// ./record-bench-out).
#include "platform/Displays.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/ZTScreenRecorder.h"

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

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kFramesPerSecond = 30;

// ------------------------------------------------------------ child: content

// A full-screen test pattern that changes every frame: sliding colour bars
// and a bouncing square, drawn at 60 Hz.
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
        if (status == RecorderStatus::Started)
            started.store(true);
        if (status == RecorderStatus::WriterError)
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

int runOurRecorder(int argc, char** argv, const QString& path, int seconds)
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
    recorder.setOutputFrameRate(kFramesPerSecond);
    recorder.setCapturesCursor(true);
    recorder.setInputAudioDevices(std::nullopt);
    if (!recorder.startRecording(QUrl::fromLocalFile(path)) || !waitFor(reports.started, 10000)) {
        std::fprintf(stderr, "record_bench: our recorder did not start\n");
        return 2;
    }
    QThread::msleep(static_cast<unsigned long>(seconds) * 1000);
    if (qEnvironmentVariableIsSet("REELWRIGHT_BENCH_THREADS")) {
        printThreadTimes();
        const auto [delivered, skipped] = recorder.captureCounts();
        std::fprintf(stderr, "record_bench: screen source delivered %llu frames, skipped %llu ticks\n",
                     static_cast<unsigned long long>(delivered), static_cast<unsigned long long>(skipped));
    }
    recorder.stopRecording();
    if (!waitFor(reports.finished, 60000)) {
        std::fprintf(stderr, "record_bench: our recorder did not finish\n");
        return 2;
    }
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

ChildCost runMeasured(const QStringList& command)
{
    ChildCost cost;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawn(command);
    if (pid < 0)
        return cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return cost;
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

struct Row {
    QString content;
    QString recorder;
    ChildCost cost;
    FileFacts file;
};

void printRow(const Row& r, int seconds)
{
    const double recorded = r.file.duration > 0 ? r.file.duration : seconds;
    std::printf("%-7s %-8s  cpu/s %5.2f  frames %4lld/%4d  duration %6.2f s  peak %6.1f MB%s\n", qPrintable(r.content),
                qPrintable(r.recorder), r.cost.cpuSeconds / recorded, static_cast<long long>(r.file.frames),
                seconds * kFramesPerSecond, r.file.duration, r.cost.peakKilobytes / 1024.0, r.cost.ok ? "" : "  (FAILED)");
}

int runDriver(const QString& self, const QString& outFolder, int seconds)
{
    QDir().mkpath(outFolder);
    const QString display = qEnvironmentVariable("DISPLAY");
    const auto displays = platform::Displays::activeDisplays();
    if (display.isEmpty() || displays.isEmpty()) {
        std::fprintf(stderr, "record_bench: run it inside the test desktop (scripts/test-desktop.sh run ...)\n");
        return 2;
    }
    const QRect primary = displays.first().pixelRect;
    const QString size = QStringLiteral("%1x%2").arg(primary.width()).arg(primary.height());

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
                runMeasured({self, QStringLiteral("--record-ours"), ours, QString::number(seconds)}), {}};
        our.file = probeFile(ours);
        Row ffmpeg{content, QStringLiteral("ffmpeg"),
                   runMeasured({QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                                QStringLiteral("-framerate"), QString::number(kFramesPerSecond),
                                QStringLiteral("-video_size"), size, QStringLiteral("-i"),
                                display + QStringLiteral("+%1,%2").arg(primary.x()).arg(primary.y()),
                                QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                                QStringLiteral("-b:v"), QStringLiteral("8000k"), QStringLiteral("-pix_fmt"),
                                QStringLiteral("yuv420p"), theirs}),
                   {}};
        ffmpeg.file = probeFile(theirs);
        stopChild(contentPid);
        printRow(our, seconds);
        printRow(ffmpeg, seconds);
        std::fflush(stdout);
        rows.push_back(our);
        rows.push_back(ffmpeg);
    }

    std::printf("\nratios ours/ffmpeg (targets: cpu <= 1.0 moving, <= 0.5 still; no dropped frames; peak < 300 MB)\n");
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
        const Row& o = rows[i];
        const Row& f = rows[i + 1];
        const double oCpu = o.cost.cpuSeconds / (o.file.duration > 0 ? o.file.duration : seconds);
        const double fCpu = f.cost.cpuSeconds / (f.file.duration > 0 ? f.file.duration : seconds);
        std::printf("%-7s cpu %.2f  peak memory %.2f  frames ours %lld ffmpeg %lld of %d\n", qPrintable(o.content),
                    fCpu > 0 ? oCpu / fCpu : 0.0,
                    f.cost.peakKilobytes > 0 ? double(o.cost.peakKilobytes) / f.cost.peakKilobytes : 0.0,
                    static_cast<long long>(o.file.frames), static_cast<long long>(f.file.frames),
                    seconds * kFramesPerSecond);
    }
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
    if (args.size() >= 4 && args[1] == QLatin1String("--record-ours"))
        return runOurRecorder(argc, argv, args[2], args[3].toInt());

    QString out = qEnvironmentVariable("REELWRIGHT_BENCH_OUT");
    int seconds = 20;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--out"))
            out = args[i + 1];
        else if (args[i] == QLatin1String("--seconds"))
            seconds = std::max(1, args[i + 1].toInt());
    }
    if (out.isEmpty())
        out = QDir::currentPath() + QStringLiteral("/record-bench-out");
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const QString selfPath = length > 0 ? QString::fromLocal8Bit(self, static_cast<int>(length)) : args[0];
    return runDriver(selfPath, out, seconds);
}
