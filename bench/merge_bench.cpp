// The microphone-track merge of a 10-minute 720p recording against the
// physical floor: copying the same file (and flushing it to disk, as the merge
// does). The merge copies the video packets and re-encodes only the audio, so
// it should stay within a small factor of the copy.
//
// Usage: merge_bench [folder]. The fixtures (about 600 MB) are made once with
// the ffmpeg program in the folder (default: <temp>/reelwright-merge-bench)
// and reused by later runs.
#include "platform/media/AudioTrackMerge.h"
#include "recording/FFAVEditor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <future>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSeconds = 600;
constexpr int kRounds = 3;

bool runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"), arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool makeFixtures(const QString& recording, const QString& track)
{
    const QString seconds = QString::number(kSeconds);
    if (!QFileInfo::exists(recording)) {
        // A 20 s constant-bit-rate clip looped to the full length with stream
        // copy: much quicker to make than 10 minutes of encoding, and the
        // merge only copies video packets anyway.
        std::printf("making a %d s 1280x720 30 fps recording (8 Mbit/s H.264 + AAC)...\n", kSeconds);
        std::fflush(stdout);
        const QString clip = recording + QStringLiteral(".clip.mp4");
        const bool made =
            runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30", "-t", "20", "-c:v",
                       "libx264", "-preset", "ultrafast", "-b:v", "8M", "-minrate", "8M", "-maxrate", "8M",
                       "-bufsize", "16M", "-x264-params", "nal-hrd=cbr", "-pix_fmt", "yuv420p", clip})
            && runFfmpeg({"-v", "error", "-y", "-stream_loop", "-1", "-i", clip, "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000", "-t", seconds, "-map", "0:v", "-map", "1:a", "-c:v",
                          "copy", "-c:a", "aac", "-b:a", "128k", "-ac", "2", recording + ".part.mp4"});
        QFile::remove(clip);
        if (!made || !QFile::rename(recording + ".part.mp4", recording))
            return false;
    }
    if (!QFileInfo::exists(track)) {
        std::printf("making a %d s microphone track...\n", kSeconds);
        std::fflush(stdout);
        if (!runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100", "-t",
                        seconds, "-ac", "2", "-c:a", "aac", "-b:a", "128k", track + ".part.m4a"})
            || !QFile::rename(track + ".part.m4a", track))
            return false;
    }
    return true;
}

// Copies and flushes to disk; seconds, or a negative value on failure.
double timedCopy(const QString& from, const QString& to)
{
    QFile::remove(to);
    QElapsedTimer timer;
    timer.start();
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool ok = in >= 0 && out >= 0;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = ::write(out, buffer.data(), size_t(got)) == got;
    }
    ok = ok && ::fsync(out) == 0;
    if (in >= 0)
        ::close(in);
    if (out >= 0)
        ::close(out);
    return ok ? timer.nsecsElapsed() / 1e9 : -1.0;
}

double timedMerge(const QString& recording, const QString& track, QString* error)
{
    std::promise<void> finished;
    QElapsedTimer timer;
    timer.start();
    auto merge = FFAVEditor::ExportMergeVideo(
        recording, track, [&](const QString&) { finished.set_value(); }, [](float) {});
    finished.get_future().wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (merge->status() != platform::AudioTrackMerge::Status::Completed) {
        *error = merge->errorDescription();
        return -1.0;
    }
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The merge logs through the program's log: keep it out of the user's.
    QTemporaryDir logHome;
    qputenv("XDG_CACHE_HOME", logHome.path().toUtf8());

    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QDir::tempPath() + QStringLiteral("/reelwright-merge-bench");
    QDir().mkpath(folder);
    const QString fixture = folder + QStringLiteral("/fixture.mp4");
    const QString fixtureTrack = folder + QStringLiteral("/fixture.m4a");
    if (!makeFixtures(fixture, fixtureTrack)) {
        std::fprintf(stderr, "cannot make the fixtures with ffmpeg\n");
        return 1;
    }
    const QString copy = folder + QStringLiteral("/copy.mp4");
    const QString recording = folder + QStringLiteral("/Screen Capture.mp4");
    const QString track = folder + QStringLiteral("/Screen Capture.m4a");

    std::vector<double> copies;
    std::vector<double> merges;
    for (int round = 0; round < kRounds; ++round) {
        const double copySeconds = timedCopy(fixture, copy);
        QFile::remove(copy);
        // The merge replaces its input: give it fresh copies (not timed).
        QFile::remove(recording);
        QFile::remove(track);
        if (copySeconds < 0 || !QFile::copy(fixture, recording) || !QFile::copy(fixtureTrack, track)) {
            std::fprintf(stderr, "cannot copy the fixtures\n");
            return 1;
        }
        QString error;
        const double mergeSeconds = timedMerge(recording, track, &error);
        if (mergeSeconds < 0) {
            std::fprintf(stderr, "merge failed: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("round %d: copy %.3f s, merge %.3f s\n", round + 1, copySeconds, mergeSeconds);
        copies.push_back(copySeconds);
        merges.push_back(mergeSeconds);
    }
    QFile::remove(recording);

    const double copySeconds = median(copies);
    const double mergeSeconds = median(merges);
    std::printf("recording: %.1f MB, %d s; microphone track: %.1f MB\n", QFileInfo(fixture).size() / 1e6, kSeconds,
                QFileInfo(fixtureTrack).size() / 1e6);
    std::printf("copy (floor, median of %d): %.3f s\n", kRounds, copySeconds);
    std::printf("merge (median of %d): %.3f s\n", kRounds, mergeSeconds);
    std::printf("merge / copy: %.2f\n", mergeSeconds / copySeconds);
    return 0;
}
