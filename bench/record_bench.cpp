// Recording cost and picture quality: 20 s of the full primary display
// (1920x1080, 30 fps unless --size and --fps say otherwise) recorded by
// ZTScreenRecorder and by ffmpeg's x11grab with libx264 at 8 Mbit/s, on the
// same content: a moving full-screen test pattern, a desktop as a user
// records it (typing, scrolling, a video, a window dragged) and a still
// desktop (its clock ticking). ffmpeg records three times with our
// recorder's rate cap: "veryfast" as it comes, the same without huge pages
// (as our recorder runs) and with our recorder's x264 settings; and once
// more without the cap, for its cost. Each recorder runs in a child process
// of its own, so CPU time and peak memory come from wait4() of that child alone;
// every file's pictures are compared with the screen's afterwards (see
// support/RecorderComparison.h), and the goals are printed PASS or FAIL.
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
//   scripts/test-desktop.sh run build/bench/record_bench [--out DIR] [--seconds N] [--size WxH] [--fps N]
//       [--scenes moving,desktop,still] [--finish-lengths 60,600] [--both-lengths 600,3600]
// --seconds 0 leaves the comparison out, --finish-lengths "" the finish.
// The recordings are kept in DIR (or $REELWRIGHT_BENCH_OUT, else
// ./record-bench-out).
#include "platform/Displays.h"
#include "support/BenchScenes.h"
#include "support/ChildRuns.h"
#include "support/PictureQuality.h"
#include "support/RecorderComparison.h"
#include "platform/media/FragmentedMp4Output.h"
#include "recording/AVRecorderDelegate.h"
#include "recording/RecordManager.h"
#include "recording/ZTScreenRecorder.h"
#include "shared/AppSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPaintEvent>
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace bench;

namespace {

// The size and rate of the comparison (--size, --fps); the finish and the
// memory runs record 1080p at 30 fps.
int g_framesPerSecond = 30;

// ------------------------------------------------------------ child: content

// One of the benchmark's scenes over the whole primary display, a step every
// 1/60 s (as fast as the X server takes the pictures: at 3840x2160 the
// moving pattern gets about 40 a second). Only what changed is painted again,
// as on a desktop, so the X server's damage is what the scene's is.
class SceneWindow : public QWidget {
public:
    SceneWindow(bench::Scene scene, const QRect& rect)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint)
        , m_painter(scene, rect.size())
    {
        setGeometry(rect);
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const int step = int(m_clock.elapsed() * 60 / 1000);
            if (step == m_step)
                return;
            // One rectangle, painted and handed to the X server in one go:
            // a grab never sees part of a step.
            const QRect changed = m_painter.changed(m_step, step).boundingRect();
            m_step = step;
            if (!changed.isEmpty())
                update(changed);
        });
        m_timer.start(4);
        show();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setClipRegion(event->region());
        m_painter.paint(p, m_step);
    }

private:
    bench::ScenePainter m_painter;
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_step = 0;
};

int runScene(int argc, char** argv, bench::Scene scene)
{
    QApplication app(argc, argv);
    const auto main = platform::Displays::activeDisplays();
    const QRect rect = main.isEmpty() ? QRect(0, 0, 1920, 1080) : main.first().pixelRect;
    SceneWindow window(scene, rect);
    return app.exec();
}

// ------------------------------------------------------------ child: picture quality

// Prints "ok" and the figures of bench::PictureQuality, or "error" and why.
// Painted with the desktop's fonts as the scene was (a QGuiApplication on
// the X server).
int runQuality(int argc, char** argv, bench::Scene scene, const QSize& size, const QString& path, int every)
{
    QGuiApplication app(argc, argv);
    const bench::ScenePainter painter(scene, size);
    const bench::PictureQuality q = bench::measurePictureQuality(path, painter, every);
    if (!q.ok) {
        std::printf("error %s\n", qPrintable(q.error));
        return 1;
    }
    std::printf("ok %d %d %.4f %.4f %.4f %.4f %.6f %.6f %.6f %.6f\n", q.pictures, q.unreadable, q.psnr[0], q.psnr[1],
                q.psnr[2], q.psnrAll, q.ssim[0], q.ssim[1], q.ssim[2], q.ssimAll);
    return 0;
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

// The crash-safe writing of the same packets: a fragment every two seconds,
// each on disk soon after, and the index in place at the end.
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
                     if (at - cutAt < 2.0)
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
        const pid_t contentPid = spawn({self, QStringLiteral("--scene"), QStringLiteral("moving")});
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
        const pid_t contentPid = spawn({self, QStringLiteral("--scene"), QStringLiteral("moving")});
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
    if (args.size() >= 3 && args[1] == QLatin1String("--scene") && bench::sceneNamed(args[2]))
        return runScene(argc, argv, *bench::sceneNamed(args[2]));
    if (args.size() >= 5 && args[1] == QLatin1String("--quality") && bench::sceneNamed(args[2])) {
        const QStringList size = args[3].split(QLatin1Char('x'));
        return runQuality(argc, argv, *bench::sceneNamed(args[2]), QSize(size.value(0).toInt(), size.value(1).toInt()),
                          args[4], args.value(5, QStringLiteral("1")).toInt());
    }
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
        bench::ComparisonOptions comparison{selfPath, out, seconds, size, g_framesPerSecond};
        for (int i = 1; i + 1 < args.size(); ++i) {
            if (args[i] != QLatin1String("--scenes"))
                continue;
            comparison.scenes.clear();
            for (const QString& name : args[i + 1].split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (const auto scene = bench::sceneNamed(name))
                    comparison.scenes.push_back(*scene);
        }
        const int status = bench::runComparison(comparison);
        if (status != 0)
            return status;
    }
    const int status = runFinishBench(selfPath, out, finishLengths);
    if (status != 0)
        return status;
    return runBothSourcesBench(selfPath, out, bothLengths);
}
