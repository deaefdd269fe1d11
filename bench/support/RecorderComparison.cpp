#include "support/RecorderComparison.h"

#include "platform/Displays.h"
#include "support/BenchScenes.h"
#include "support/ChildRuns.h"
#include "support/PictureQuality.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

// Every ffmpeg recorder but the uncapped one holds the bit rate as ours
// does (the rate, the cap and the buffer read from our file's notice), so
// the goals compare like for like; the uncapped one runs as ffmpeg comes,
// for the cost of the cap.
enum class Recorder { Ours, FfmpegDefault, FfmpegNoHugePages, FfmpegOurSettings, FfmpegUncapped };
constexpr Recorder kRecorders[] = {Recorder::Ours, Recorder::FfmpegDefault, Recorder::FfmpegNoHugePages,
                                   Recorder::FfmpegOurSettings, Recorder::FfmpegUncapped};

QString recorderLabel(Recorder recorder)
{
    switch (recorder) {
    case Recorder::Ours:
        return QStringLiteral("ours");
    case Recorder::FfmpegDefault:
        return QStringLiteral("ffmpeg default");
    case Recorder::FfmpegNoHugePages:
        return QStringLiteral("ffmpeg default, no THP");
    case Recorder::FfmpegUncapped:
        return QStringLiteral("ffmpeg default, uncapped");
    case Recorder::FfmpegOurSettings:
        break;
    }
    return QStringLiteral("ffmpeg our x264, no THP");
}

QString recorderFileName(Recorder recorder)
{
    switch (recorder) {
    case Recorder::Ours:
        return QStringLiteral("reelwright");
    case Recorder::FfmpegDefault:
        return QStringLiteral("ffmpeg");
    case Recorder::FfmpegNoHugePages:
        return QStringLiteral("ffmpeg-nothp");
    case Recorder::FfmpegUncapped:
        return QStringLiteral("ffmpeg-uncapped");
    case Recorder::FfmpegOurSettings:
        break;
    }
    return QStringLiteral("ffmpeg-ours");
}

// What our recorder reported: frames the screen source handed on, ticks it
// missed (late, or every pooled frame still held downstream) and frames the
// writer refused (its queue full). A frame lost is a tick missed or a frame
// refused.
struct SourceCounts {
    qint64 delivered = -1;
    qint64 skipped = -1;
    qint64 dropped = -1;
    qint64 lost() const { return skipped + dropped; }
};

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

struct Row {
    Scene scene = Scene::Moving;
    Recorder recorder = Recorder::Ours;
    QString path;
    ChildCost cost;
    FileFacts file;
    SourceCounts source;    // ours only
    qint64 duplicated = -1; // ffmpeg only
    PictureQuality quality;
    QString options; // x264's, from the file

    double cpuPerSecond(int seconds) const { return cost.cpuSeconds / (file.duration > 0 ? file.duration : seconds); }
};

// The x264 settings of a notice, name to value.
QMap<QString, QString> optionMap(const QString& options)
{
    QMap<QString, QString> map;
    for (const QString& token : options.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = token.indexOf(QLatin1Char('='));
        if (equals > 0)
            map.insert(token.left(equals), token.mid(equals + 1));
    }
    return map;
}

// Our recorder's rate control as ffmpeg's options, from its file's notice:
// the average rate and, when ours caps it, the same cap and buffer (x264's
// VBV; ffmpeg hands -maxrate and -bufsize to it in kbit as given). Without
// the notice (our recording failed) 8 Mbit/s, uncapped.
struct RateOptions {
    QString bitRate = QStringLiteral("8000");
    QString maxRate; // empty: no cap
    QString bufferSize;

    QStringList arguments(bool capped) const
    {
        QStringList list{QStringLiteral("-b:v"), bitRate + QLatin1Char('k')};
        if (capped && !maxRate.isEmpty())
            list << QStringLiteral("-maxrate") << maxRate + QLatin1Char('k') << QStringLiteral("-bufsize")
                 << bufferSize + QLatin1Char('k');
        return list;
    }
};

RateOptions rateOptionsLike(const QString& options)
{
    const QMap<QString, QString> ours = optionMap(options);
    RateOptions rate;
    if (ours.contains(QStringLiteral("bitrate")))
        rate.bitRate = ours.value(QStringLiteral("bitrate"));
    if (ours.contains(QStringLiteral("vbv_maxrate")) && ours.contains(QStringLiteral("vbv_bufsize"))) {
        rate.maxRate = ours.value(QStringLiteral("vbv_maxrate"));
        rate.bufferSize = ours.value(QStringLiteral("vbv_bufsize"));
    }
    return rate;
}

// Our recorder's x264 settings as ffmpeg's -x264-params, from its file's
// notice: what the tune and our set-up change from the "veryfast" preset,
// and the keyframe distance our writer keeps (its own choice, not x264's:
// the longest distance between keyframes in its file, as x264's scene cuts
// only shorten them).
QString x264ParamsLike(const QString& options, int keyframeInterval)
{
    static const std::pair<const char*, const char*> kSame[] = {
        {"ref", "ref"},
        {"bframes", "bframes"},
        {"b_pyramid", "b-pyramid"},
        {"b_adapt", "b-adapt"},
        {"b_bias", "b-bias"},
        {"direct", "direct"},
        {"weightb", "weightb"},
        {"open_gop", "open-gop"},
        {"weightp", "weightp"},
        {"keyint_min", "min-keyint"},
        {"scenecut", "scenecut"},
        {"rc_lookahead", "rc-lookahead"},
        {"mbtree", "mbtree"},
        {"threads", "threads"},
        {"lookahead_threads", "lookahead-threads"},
        {"sliced_threads", "sliced-threads"},
        {"slices", "slices"},
        {"subme", "subme"},
        {"me", "me"},
        {"me_range", "merange"},
        {"trellis", "trellis"},
        {"mixed_ref", "mixed-refs"},
        {"8x8dct", "8x8dct"},
        {"fast_pskip", "fast-pskip"},
        {"qcomp", "qcomp"},
        {"chroma_qp_offset", "chroma-qp-offset"},
        {"qpmin", "qpmin"},
        {"qpmax", "qpmax"},
        {"ratetol", "ratetol"},
        {"vbv_maxrate", "vbv-maxrate"},
        {"vbv_bufsize", "vbv-bufsize"},
    };
    const QMap<QString, QString> ours = optionMap(options);
    QStringList params;
    for (const auto& [from, to] : kSame)
        if (ours.contains(QLatin1String(from)))
            params << QStringLiteral("%1=%2").arg(QLatin1String(to), ours.value(QLatin1String(from)));
    const QString aq = ours.value(QStringLiteral("aq"));
    if (!aq.isEmpty())
        params << QStringLiteral("aq-mode=%1").arg(aq.section(QLatin1Char(':'), 0, 0))
               << QStringLiteral("aq-strength=%1").arg(aq.section(QLatin1Char(':'), 1, 1));
    if (ours.value(QStringLiteral("sliced_threads")) == QLatin1String("1"))
        params << QStringLiteral("sync-lookahead=0");
    const int keyint = ours.value(QStringLiteral("keyint"), QStringLiteral("250")).toInt();
    params << QStringLiteral("keyint=%1").arg(keyframeInterval > 0 ? std::min(keyint, keyframeInterval) : keyint);
    return params.join(QLatin1Char(':'));
}

// The settings of two notices that differ, "name ours/theirs".
QString optionDifferences(const QString& ours, const QString& theirs)
{
    const QMap<QString, QString> a = optionMap(ours), b = optionMap(theirs);
    QStringList names = a.keys() + b.keys();
    names.removeDuplicates();
    QStringList differences;
    for (const QString& name : names)
        if (a.value(name) != b.value(name))
            differences << QStringLiteral("%1 %2/%3").arg(name, a.value(name, "-"), b.value(name, "-"));
    return differences.isEmpty() ? QStringLiteral("none") : differences.join(QStringLiteral(", "));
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

// The picture quality of a file, measured by a child of this program (which
// paints with the desktop's fonts).
PictureQuality measureInChild(const QString& self, Scene scene, const QSize& size, const QString& path, int every)
{
    QProcess child;
    child.start(self, {QStringLiteral("--quality"), sceneName(scene),
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), path, QString::number(every)});
    child.waitForFinished(3 * 3600 * 1000);
    const QStringList said = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    PictureQuality q;
    if (said.value(0) != QLatin1String("ok") || said.size() < 11) {
        q.error = said.join(QLatin1Char(' '));
        return q;
    }
    q.ok = true;
    q.pictures = said[1].toInt();
    q.unreadable = said[2].toInt();
    for (int i = 0; i < 3; ++i) {
        q.psnr[i] = said[3 + i].toDouble();
        q.ssim[i] = said[7 + i].toDouble();
    }
    q.psnrAll = said[6].toDouble();
    q.ssimAll = said[10].toDouble();
    return q;
}

void printRow(const Row& r, int seconds, int fps)
{
    QString ticks;
    if (r.source.delivered >= 0)
        ticks = QStringLiteral("lost %1 (%2 missed, %3 refused)").arg(r.source.lost()).arg(r.source.skipped).arg(r.source.dropped);
    else if (r.duplicated >= 0)
        ticks = QStringLiteral("missed %1 (duplicated)").arg(r.duplicated);
    QString quality = QStringLiteral("quality: %1").arg(r.quality.error);
    if (r.quality.ok)
        quality = QStringLiteral("PSNR %1 dB (Y %2)  SSIM %3 (Y %4)  (%5 pictures%6)")
                      .arg(r.quality.psnrAll, 0, 'f', 2)
                      .arg(r.quality.psnr[0], 0, 'f', 2)
                      .arg(r.quality.ssimAll, 0, 'f', 4)
                      .arg(r.quality.ssim[0], 0, 'f', 4)
                      .arg(r.quality.pictures)
                      .arg(r.quality.unreadable ? QStringLiteral(", %1 unreadable").arg(r.quality.unreadable) : QString());
    std::printf("%-7s %-24s cpu/s %5.2f  frames %5lld of %5d ticks  %6.2f s  avg %6.2f fps  %5.2f Mbit/s  key %4d  "
                "peak %6.1f MB  %s  %s%s\n",
                qPrintable(sceneName(r.scene)), qPrintable(recorderLabel(r.recorder)), r.cpuPerSecond(seconds),
                static_cast<long long>(r.file.frames), seconds * fps, r.file.duration, r.file.averageRate,
                r.file.megabitsPerSecond, r.file.keyframeInterval, r.cost.peakKilobytes / 1024.0, qPrintable(quality),
                qPrintable(ticks), r.cost.ok ? "" : "  (FAILED)");
}

struct Goal {
    QString text;
    bool pass = false;
};

void printGoals(const std::vector<Goal>& goals)
{
    int failed = 0;
    for (const Goal& goal : goals) {
        std::printf("  %s  %s\n", goal.pass ? "PASS" : "FAIL", qPrintable(goal.text));
        failed += goal.pass ? 0 : 1;
    }
    std::printf("%d of %zu goals met\n", int(goals.size()) - failed, goals.size());
}

} // namespace

int runComparison(const ComparisonOptions& options)
{
    QDir().mkpath(options.outFolder);
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty() || platform::Displays::activeDisplays().isEmpty()) {
        std::fprintf(stderr, "record_bench: run it inside the test desktop (scripts/test-desktop.sh run ...)\n");
        return 2;
    }
    if (options.size.isValid() && !resizeDesktop(options.size)) {
        std::fprintf(stderr, "record_bench: the desktop cannot be made %dx%d\n", options.size.width(),
                     options.size.height());
        return 2;
    }
    const int seconds = options.seconds;
    const int fps = options.framesPerSecond;
    const QRect primary = platform::Displays::activeDisplays().first().pixelRect;
    const QString sizeText = QStringLiteral("%1x%2").arg(primary.width()).arg(primary.height());
    std::printf("recording %s at %d fps for %d s, each recorder on the same content, 8 Mbit/s; load average %.1f\n",
                qPrintable(sizeText), fps, seconds, loadAverage());
    std::fflush(stdout);

    std::vector<Row> rows;
    for (Scene scene : options.scenes) {
        // The scene starts anew for each recorder: each records the same
        // stretch of it (the desktop changes over its first minute).
        pid_t content = -1;
        const auto startScene = [&] {
            stopChild(content);
            content = spawn({options.self, QStringLiteral("--scene"), sceneName(scene)});
            QThread::sleep(2); // mapped and drawing
            // The pointer out of the way, in the corner (both recorders draw it).
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(primary.right()),
                                                          QString::number(primary.bottom())});
        };
        auto pathOf = [&](Recorder recorder) {
            return options.outFolder
                   + QStringLiteral("/%1-%2.mp4").arg(sceneName(scene), recorderFileName(recorder));
        };
        Row ours{scene, Recorder::Ours, pathOf(Recorder::Ours)};
        QFile::remove(ours.path);
        startScene();
        ours.cost = runMeasured({options.self, QStringLiteral("--record-ours"), ours.path, QString::number(seconds),
                                 QString::number(fps)});
        ours.file = probeFile(ours.path);
        ours.source = readCounts(ours.path);
        ours.options = x264Options(ours.path);
        rows.push_back(ours);

        const QString ourParams = x264ParamsLike(ours.options, ours.file.longestKeyframeInterval);
        const RateOptions rate = rateOptionsLike(ours.options);
        std::printf("%s: ffmpeg's rate as ours: %s (uncapped: %s)\n", qPrintable(sceneName(scene)),
                    qPrintable(rate.arguments(true).join(QLatin1Char(' '))),
                    qPrintable(rate.arguments(false).join(QLatin1Char(' '))));
        std::fflush(stdout);
        for (Recorder recorder : kRecorders) {
            if (recorder == Recorder::Ours)
                continue;
            Row row{scene, recorder, pathOf(recorder)};
            QFile::remove(row.path);
            QStringList command{QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-nostdin"),
                                QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-progress"),
                                row.path + QStringLiteral(".progress"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                                QStringLiteral("-framerate"), QString::number(fps), QStringLiteral("-video_size"),
                                sizeText, QStringLiteral("-i"),
                                display + QStringLiteral("+%1,%2").arg(primary.x()).arg(primary.y()),
                                QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"),
                                QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast")};
            if (recorder == Recorder::FfmpegOurSettings)
                command << QStringLiteral("-x264-params") << ourParams;
            command << rate.arguments(recorder != Recorder::FfmpegUncapped) << QStringLiteral("-pix_fmt")
                    << QStringLiteral("yuv420p") << row.path;
            startScene();
            const bool systemHugePages = recorder == Recorder::FfmpegDefault || recorder == Recorder::FfmpegUncapped;
            row.cost = runMeasured(command, nullptr, systemHugePages ? HugePages::AsTheSystemGives : HugePages::Off);
            row.file = probeFile(row.path);
            row.duplicated = ffmpegDuplicates(row.path + QStringLiteral(".progress"));
            row.options = x264Options(row.path);
            rows.push_back(row);
        }
        stopChild(content);
        for (std::size_t i = rows.size() - std::size(kRecorders); i < rows.size(); ++i)
            printRow(rows[i], seconds, fps);
        std::fflush(stdout);
    }
    std::printf("\nour x264 settings as ffmpeg's: -x264-params %s\n",
                qPrintable(x264ParamsLike(rows[0].options, rows[0].file.longestKeyframeInterval)));
    // Each scene's rows, in the order of kRecorders.
    const auto rowOf = [&](std::size_t group, Recorder recorder) -> const Row& {
        return rows[group * std::size(kRecorders) + std::size_t(recorder)];
    };
    const std::size_t groups = rows.size() / std::size(kRecorders);
    for (std::size_t g = 0; g < groups; ++g)
        std::printf("settings that differ, %s (ours/ffmpeg with them): %s\n",
                    qPrintable(sceneName(rowOf(g, Recorder::Ours).scene)),
                    qPrintable(optionDifferences(rowOf(g, Recorder::Ours).options,
                                                 rowOf(g, Recorder::FfmpegOurSettings).options)));

    // At most about 1200 pictures of a file compared: every one at 1080p30
    // for 20 s, every third at 2160p60 for a minute.
    const int every = std::max(1, (seconds * fps + 1199) / 1200);
    std::printf("\npicture quality, %s against the screen's (load average %.1f)\n",
                every == 1 ? "each decoded picture"
                           : qPrintable(QStringLiteral("one decoded picture in %1").arg(every)),
                loadAverage());
    std::fflush(stdout);
    for (Row& row : rows)
        row.quality = measureInChild(options.self, row.scene, primary.size(), row.path, every);
    for (const Row& row : rows)
        printRow(row, seconds, fps);

    // The goals, for the run's size and rate.
    const bool is1080p30 = primary.size() == QSize(1920, 1080) && fps == 30;
    const bool is2160p60 = primary.size() == QSize(3840, 2160) && fps == 60;
    std::vector<Goal> goals;
    const QString run = QStringLiteral("%1 at %2 fps").arg(sizeText).arg(fps);
    for (std::size_t g = 0; g < groups; ++g) {
        const Row& o = rowOf(g, Recorder::Ours);
        const Row& d = rowOf(g, Recorder::FfmpegDefault);
        const Row& n = rowOf(g, Recorder::FfmpegNoHugePages);
        const Row& s = rowOf(g, Recorder::FfmpegOurSettings);
        const Row& u = rowOf(g, Recorder::FfmpegUncapped);
        const QString name = sceneName(o.scene);
        const double cpuRatio = d.cpuPerSecond(seconds) > 0 ? o.cpuPerSecond(seconds) / d.cpuPerSecond(seconds) : 0;
        const double memoryRatio = n.cost.peakKilobytes > 0 ? double(o.cost.peakKilobytes) / n.cost.peakKilobytes : 0;
        std::printf("\n%s: cpu ours/ffmpeg default %.2f (ours/ffmpeg with our x264 %.2f), peak memory ours/ffmpeg "
                    "default without huge pages %.2f (with them %.2f)\n",
                    qPrintable(name), cpuRatio,
                    s.cpuPerSecond(seconds) > 0 ? o.cpuPerSecond(seconds) / s.cpuPerSecond(seconds) : 0, memoryRatio,
                    d.cost.peakKilobytes > 0 ? double(o.cost.peakKilobytes) / d.cost.peakKilobytes : 0);
        // Not a goal: what the cap costs ffmpeg's default (capped: the mean
        // of its two runs, as in the goals).
        if (d.quality.ok && n.quality.ok && u.quality.ok)
            std::printf("%s: the cap's cost to ffmpeg default: PSNR %.2f dB capped against %.2f uncapped (%+.2f), "
                        "SSIM %.4f against %.4f (%+.4f), %.2f against %.2f Mbit/s\n",
                        qPrintable(name), (d.quality.psnrAll + n.quality.psnrAll) / 2, u.quality.psnrAll,
                        (d.quality.psnrAll + n.quality.psnrAll) / 2 - u.quality.psnrAll,
                        (d.quality.ssimAll + n.quality.ssimAll) / 2, u.quality.ssimAll,
                        (d.quality.ssimAll + n.quality.ssimAll) / 2 - u.quality.ssimAll, d.file.megabitsPerSecond,
                        u.file.megabitsPerSecond);
        // ffmpeg's default twice (with and without huge pages): its rate
        // control, threaded, takes a different path each time (a few
        // tenths of a dB over 20 s), so its quality is the mean of the two.
        const auto quality = [&] {
            const bool measured = o.quality.ok && d.quality.ok && n.quality.ok;
            const double ssim = (d.quality.ssimAll + n.quality.ssimAll) / 2;
            const double psnr = (d.quality.psnrAll + n.quality.psnrAll) / 2;
            const bool ok = measured && o.quality.ssimAll >= ssim - 0.001 && o.quality.psnrAll >= psnr - 0.2;
            goals.push_back({QStringLiteral("%1 %2: quality at least ffmpeg default's at the same rate cap (the mean of "
                                            "its two runs): SSIM "
                                            "%3 >= %4 - 0.001, PSNR %5 >= %6 - 0.2 dB")
                                 .arg(run, name)
                                 .arg(o.quality.ssimAll, 0, 'f', 4)
                                 .arg(ssim, 0, 'f', 4)
                                 .arg(o.quality.psnrAll, 0, 'f', 2)
                                 .arg(psnr, 0, 'f', 2),
                             ok});
        };
        const auto cpu = [&](double most) {
            goals.push_back({QStringLiteral("%1 %2: cpu %3 <= %4 x ffmpeg default's").arg(run, name).arg(cpuRatio, 0, 'f', 2).arg(most),
                             o.cost.ok && d.cost.ok && cpuRatio <= most});
        };
        const auto lost = [&] {
            goals.push_back({QStringLiteral("%1 %2: no frame lost (%3)").arg(run, name).arg(o.source.lost()),
                             o.source.delivered > 0 && o.source.lost() == 0});
        };
        if (o.scene == Scene::Moving) {
            quality();
            cpu(0.5);
            lost();
            if (is2160p60)
                goals.push_back({QStringLiteral("%1 %2: peak memory %3 MB <= 400 MB")
                                     .arg(run, name)
                                     .arg(o.cost.peakKilobytes / 1024.0, 0, 'f', 0),
                                 o.cost.peakKilobytes > 0 && o.cost.peakKilobytes <= 400 * 1024});
            else
                goals.push_back({QStringLiteral("%1 %2: peak memory %3 <= 0.3 x ffmpeg default's without huge pages")
                                     .arg(run, name)
                                     .arg(memoryRatio, 0, 'f', 2),
                                 o.cost.peakKilobytes > 0 && memoryRatio <= 0.3});
        } else if (o.scene == Scene::Desktop) {
            quality();
        } else {
            // A frame for every tick: the average rate is the nominal one
            // and the frames fill the duration.
            const double expectedFrames = o.file.duration * fps;
            const bool constant = std::abs(o.file.averageRate - fps) <= 0.01 * fps
                                  && std::abs(double(o.file.frames) - expectedFrames) <= 1.0;
            goals.push_back({QStringLiteral("%1 %2: constant frame rate: average %3 fps, %4 frames for %5 s")
                                 .arg(run, name)
                                 .arg(o.file.averageRate, 0, 'f', 2)
                                 .arg(o.file.frames)
                                 .arg(o.file.duration, 0, 'f', 2),
                             constant});
            if (!is2160p60)
                cpu(0.1);
        }
    }
    if (!is1080p30 && !is2160p60)
        std::printf("\n(the goals are set for 1920x1080 at 30 fps and 3840x2160 at 60 fps; these are this run's)\n");
    std::printf("\ngoals (load average now %.1f)\n", loadAverage());
    printGoals(goals);
    std::fflush(stdout);
    return 0;
}

} // namespace bench
