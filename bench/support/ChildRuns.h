#pragma once
// The benchmarks' child processes and what is measured of them: each runs
// to its end on its own, so its CPU time (user + system) and peak resident
// memory come from wait4() of that child alone; and what ffprobe says of the
// files they leave.
//
// Threading: the driver's thread only.

#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <vector>

namespace bench {

struct ChildCost {
    bool ok = false;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    long peakKilobytes = 0;
};

// How a child starts: with transparent huge pages as the system gives them,
// or without (as our recorder runs once its encoder is open).
enum class HugePages { AsTheSystemGives, Off };

// Starts a program found on the PATH; -1 when it cannot be started.
pid_t spawn(const QStringList& command, HugePages hugePages = HugePages::AsTheSystemGives);
// Ends a child started with spawn and waits for it.
void stopChild(pid_t pid);

struct RssSample {
    double seconds = 0.0; // since the child started
    long kilobytes = 0;
};

// Runs a child to its end; with `samples`, its resident memory every 5 s.
ChildCost runMeasured(const QStringList& command, std::vector<RssSample>* samples = nullptr,
                      HugePages hugePages = HugePages::AsTheSystemGives);

// The load of the machine: the 1-minute load average.
double loadAverage();

struct FileFacts {
    qint64 frames = 0;         // video packets
    double duration = 0.0;     // of the video stream, seconds
    double averageRate = 0.0;  // ffprobe's avg_frame_rate
    double nominalRate = 0.0;  // ffprobe's r_frame_rate
    double megabitsPerSecond = 0.0;
    int keyframeInterval = 0;  // the median distance between keyframes, in frames (0: one keyframe)
    int longestKeyframeInterval = 0; // the longest, in frames (0: one keyframe)
};

FileFacts probeFile(const QString& path);

// x264's settings as its notice in the stream gives them ("cabac=1 ref=1
// ..."); empty when there is none.
QString x264Options(const QString& path);

} // namespace bench
