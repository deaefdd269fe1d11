/*
 * Starts other programs with fork and exec, measures what they cost, and reads facts from the
 * media files they leave. A child started by spawn has to be reaped once: runMeasured does this
 * itself through wait4, while a caller that uses spawn directly hands the pid to stopChild.
 * Failures come back as default values rather than exceptions: a ChildCost with ok false, a
 * FileFacts of zeros, an empty string or a negative number. No state is kept between calls.
 */
#include "support/ChildRuns.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

pid_t spawn(const QStringList& command, HugePages hugePages)
{
    // The strings and the pointer array are built before fork, so the child has nothing to
    // allocate before exec. The array points into storage, which must therefore be filled first
    // and outlive it.
    std::vector<QByteArray> storage;
    for (const QString& part : command)
        storage.push_back(part.toLocal8Bit());
    std::vector<char*> args;
    for (QByteArray& part : storage)
        args.push_back(part.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The switch outlives exec: the program runs as the switch says.
        prctl(PR_SET_THP_DISABLE, hugePages == HugePages::Off ? 1 : 0, 0, 0, 0);
        execvp(args[0], args.data());
        // Reached when execvp fails. _exit leaves the parent's exit handlers and copied output
        // buffers alone. The caller still gets a valid pid, and the failure shows as exit status
        // 127.
        _exit(127);
    }
    return pid;
}

void stopChild(pid_t pid)
{
    // kill() with 0 or a negative pid would signal a whole group of processes. The guard also lets
    // a caller pass -1 before it has started its first child.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Blocks until the child has gone, so a successor started afterwards does not overlap with it,
    // and no zombie is left.
    waitpid(pid, &status, 0);
}

namespace {

// The resident memory of a process now, in kilobytes; -1 when unknown.
long residentKilobytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    // A process that has exited but is not yet reaped has no VmRSS line and ends here.
    return -1;
}

// Turns ffprobe's fraction into a number: "30000/1001" gives about 29.97, a plain "30" is divided
// by 1, and "0/0" gives 0 instead of NaN.
double rate(const QString& fraction)
{
    const QStringList parts = fraction.split(QLatin1Char('/'));
    const double den = parts.value(1, QStringLiteral("1")).toDouble();
    return den > 0 ? parts.value(0).toDouble() / den : 0.0;
}

QByteArray ffprobe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), arguments);
    // Waits two minutes at most. When ffprobe is missing the output is empty, which probeFile
    // takes as no streams.
    probe.waitForFinished(120000);
    return probe.readAllStandardOutput();
}

} // namespace

ChildCost runMeasured(const QStringList& command, std::vector<RssSample>* samples, HugePages hugePages)
{
    ChildCost cost;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = spawn(command, hugePages);
    if (pid < 0)
        return cost;
    int status = 0;
    rusage usage{};
    qint64 nextSample = 0;
    for (;;) {
        // Without samples the call blocks until the child ends. With them it returns 0 while the
        // child runs, so the code below the two checks runs only when samples is not null.
        const pid_t done = wait4(pid, &status, samples ? WNOHANG : 0, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return cost;
        if (timer.elapsed() >= nextSample) {
            const long rss = residentKilobytes(pid);
            if (rss > 0)
                samples->push_back({timer.elapsed() / 1000.0, rss});
            // Stepping from the planned time, not the actual one, keeps delays from adding up: a
            // sample due at 5000 ms but taken at 5080 is still followed by one due at 10000. The
            // first is due at 0.
            nextSample += 5000;
        }
        // When sampling, the child's end is noticed up to about 0.1 s late, and wallSeconds
        // includes that.
        QThread::msleep(100);
    }
    cost.wallSeconds = timer.elapsed() / 1000.0;
    // A child ended by a signal is not ok, yet its times and memory are still filled in.
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                      + usage.ru_stime.tv_usec / 1e6;
    cost.peakKilobytes = usage.ru_maxrss;
    return cost;
}

double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

FileFacts probeFile(const QString& path)
{
    FileFacts facts;
    const QJsonArray streams =
        QJsonDocument::fromJson(ffprobe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                                         QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                         QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=nb_read_packets,duration,avg_frame_rate,r_frame_rate,"
                                                        "bit_rate"),
                                         QStringLiteral("-of"), QStringLiteral("json"), path}))
            .object()
            .value("streams")
            .toArray();
    if (streams.isEmpty())
        return facts;
    const QJsonObject s = streams.first().toObject();
    // ffprobe writes these values as JSON strings, hence toString() before each conversion. A
    // missing one converts to 0.
    facts.frames = s.value("nb_read_packets").toString().toLongLong();
    facts.duration = s.value("duration").toString().toDouble();
    facts.averageRate = rate(s.value("avg_frame_rate").toString());
    facts.nominalRate = rate(s.value("r_frame_rate").toString());
    facts.megabitsPerSecond = s.value("bit_rate").toString().toDouble() / 1e6;

    // The keyframes' distances, from the packets' flags.
    const QList<QByteArray> flags = ffprobe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                             QStringLiteral("packet=flags"), QStringLiteral("-of"),
                                             QStringLiteral("csv=p=0"), path})
                                        .split('\n');
    // Keyframes at packets 0, 60, 90 and 150 give the distances 60, 30 and 60: the longest is 60
    // and the median 60. The first keyframe only sets the starting point, so a file with one
    // keyframe leaves both figures at 0.
    std::vector<int> distances;
    int last = -1, index = 0;
    for (const QByteArray& line : flags) {
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith('K')) {
            if (last >= 0)
                distances.push_back(index - last);
            last = index;
        }
        ++index;
    }
    if (!distances.empty()) {
        facts.longestKeyframeInterval = *std::max_element(distances.begin(), distances.end());
        // Puts only the middle element in its sorted place, which is all the median needs. With an
        // even count this is the upper of the two: 30 and 60 give 60.
        std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
        facts.keyframeInterval = distances[distances.size() / 2];
    }
    return facts;
}

QString x264Options(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The notice comes with the first frame, near the start of the media.
    const QByteArray head = file.read(4 << 20);
    const int at = head.indexOf("options: ");
    // Searches backwards from the match, so "options: " counts only when x264's name stands before
    // it.
    if (at < 0 || head.lastIndexOf("x264 - core", at) < 0)
        return QString();
    int end = head.indexOf('\0', at);
    if (end < 0)
        end = int(head.size());
    // 9 is the length of "options: ". With at = 100 and end = 150, the 41 bytes from 109 are
    // taken.
    return QString::fromLatin1(head.mid(at + 9, end - at - 9)).trimmed();
}

} // namespace bench
