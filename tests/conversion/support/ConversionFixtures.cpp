/*
 * Makes the media files that conversion tests read, by running ffmpeg on its generated test
 * sources, and puts shell scripts in the converter's place. A file is described by its kind,
 * written once and then reused from the test home folder. A ConverterScript fills a resources
 * folder with links and its own script and points REELWRIGHT_RESOURCES there for as long as it
 * lives, so it has to outlast the conversions it serves. The derived classes supply the shell
 * text, and some of those scripts write their process id to a file that the wait functions poll.
 */
#include "conversion/support/ConversionFixtures.h"

#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace fixtures {

namespace {

// The order matters to ffmpeg, which applies options to the next file named: first the general
// options, then the inputs, then the encoding options, and the output path last.
QStringList argumentsFor(Kind kind, const QString& path)
{
    // With -y ffmpeg does not stop to ask about overwriting, and with the log level at error its
    // standard error holds little more than the reason for a failure, which make prints.
    const QStringList common{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")};
    // Each generated source needs its own -f lavfi, because the format option holds for the one
    // input that follows.
    auto lavfi = [](const QString& source) { return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source}; };
    QStringList arguments = common;
    switch (kind) {
    case Kind::Video:
        // The duration is given in each source, since these sources would otherwise run without
        // end. The sine source is mono, so -ac 2 makes the sound stereo.
        arguments << lavfi(QStringLiteral("testsrc2=size=640x360:rate=30:duration=2"))
                  << lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"))
                  << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:v") << QStringLiteral("libx264")
                  << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
                  << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac")
                  << QStringLiteral("-b:a") << QStringLiteral("128k");
        break;
    case Kind::SmallVideo:
        arguments << lavfi(QStringLiteral("testsrc=size=320x180:rate=25:duration=2"))
                  << lavfi(QStringLiteral("sine=frequency=660:sample_rate=44100:duration=2"))
                  << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:v") << QStringLiteral("libx264")
                  << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
                  << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac");
        break;
    case Kind::SilentVideo:
        // No sound source is given, so the file has no audio stream at all, not a silent one.
        arguments << lavfi(QStringLiteral("testsrc=size=320x180:rate=25:duration=2")) << QStringLiteral("-c:v")
                  << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
                  << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        break;
    // 10 seconds at 30 frames are 300 frames. The filter keeps all 60 from second 8 on and every
    // thirtieth before that, which is 8, so 68 frames remain: an average of 6.8 a second in a
    // stream made at 30. Without -fps_mode vfr, ffmpeg could fill the gaps with repeated frames.
    case Kind::VariableRate:
        // The timestamps of the frames kept, not a steady rate: a still part
        // with few frames, then a moving one.
        arguments << lavfi(QStringLiteral("testsrc2=size=320x240:rate=30:duration=10"))
                  << lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=10"))
                  << QStringLiteral("-vf") << QStringLiteral("select='gte(t,8)+not(mod(n,30))'")
                  << QStringLiteral("-fps_mode") << QStringLiteral("vfr") << QStringLiteral("-ac") << QStringLiteral("2")
                  << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                  << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
                  << QStringLiteral("-c:a") << QStringLiteral("aac");
        break;
    case Kind::CoverArtSong:
        // The picture is one PNG frame marked as attached_pic, so the song has a video stream that
        // is a cover and not a film. The maps pick the sound from the first input and the picture
        // from the second.
        arguments << lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"))
                  << lavfi(QStringLiteral("testsrc=size=300x300:rate=1:duration=1")) << QStringLiteral("-map")
                  << QStringLiteral("0:a") << QStringLiteral("-map") << QStringLiteral("1:v") << QStringLiteral("-frames:v")
                  << QStringLiteral("1") << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-c:v")
                  << QStringLiteral("png") << QStringLiteral("-disposition:v") << QStringLiteral("attached_pic")
                  << QStringLiteral("-id3v2_version") << QStringLiteral("3");
        break;
    case Kind::Video4By3:
    // Both kinds share one recipe and differ in the picture source: 800 x 600 or 1920 x 1080.
    case Kind::Video16By9:
        arguments << lavfi(kind == Kind::Video4By3 ? QStringLiteral("testsrc=size=800x600:rate=25:duration=2")
                                                   : QStringLiteral("smptebars=size=1920x1080:rate=25:duration=2"))
                  << lavfi(QStringLiteral("sine=frequency=550:sample_rate=44100:duration=2"))
                  << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:v") << QStringLiteral("libx264")
                  << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
                  << QStringLiteral("yuv420p") << QStringLiteral("-c:a") << QStringLiteral("aac");
        break;
    case Kind::AudioOnly:
        arguments << lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2")) << QStringLiteral("-ac")
                  << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("aac");
        break;
    case Kind::TwoAudio:
        // Without -map ffmpeg would choose a single audio stream. The streams differ in pitch,
        // sample rate and channels, as -ac:a:0 makes just the first one stereo, so a test can tell
        // which one was used.
        arguments << lavfi(QStringLiteral("testsrc=size=320x240:rate=25:duration=2"))
                  << lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2"))
                  << lavfi(QStringLiteral("sine=frequency=880:sample_rate=44100:duration=2"))
                  << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-map") << QStringLiteral("1:a")
                  << QStringLiteral("-map") << QStringLiteral("2:a") << QStringLiteral("-ac:a:0") << QStringLiteral("2")
                  << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
                  << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
                  << QStringLiteral("-c:a") << QStringLiteral("aac");
        break;
    }
    arguments << path;
    return arguments;
}

// ffmpeg chooses the container by the extension of the output path, so this also decides the file
// format. A new kind that needs something other than MP4 must be added here.
QString extensionOf(Kind kind)
{
    switch (kind) {
    case Kind::AudioOnly:
        return QStringLiteral("m4a");
    case Kind::TwoAudio:
        return QStringLiteral("mkv");
    case Kind::CoverArtSong:
        return QStringLiteral("mp3");
    default:
        return QStringLiteral("mp4");
    }
}

} // namespace

// A file that exists is returned as it is, whatever kind is asked for, so a changed recipe takes
// effect only once the old file is gone. Failures are EXPECTs because ASSERT needs a function that
// returns void; the path is returned even then.
QString make(Kind kind, const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    // ffmpeg does not create missing folders for its output.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), argumentsFor(kind, path));
    EXPECT_TRUE(ffmpeg.waitForFinished(60000)) << "ffmpeg did not finish making " << path.toStdString();
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

// For sizes that no Kind covers. The path alone decides whether a file is reused, so callers need
// a different path for each combination of size, rate and length.
QString videoOfSize(const QString& path, int width, int height, int frameRate, double seconds)
{
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Both sources get the same text for their length, so picture and sound end together.
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(frameRate).arg(length),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(length), QStringLiteral("-ac"),
                  QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), path});
    EXPECT_TRUE(ffmpeg.waitForFinished(120000)) << "ffmpeg did not finish making " << path.toStdString();
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

// The number of the kind is part of the file name, so tests asking for the same kind share one
// file and should not change it. Renumbering the enum gives the kinds other names.
QString shared(Kind kind)
{
    const QString name = QStringLiteral("fixture-%1.%2").arg(static_cast<int>(kind)).arg(extensionOf(kind));
    return make(kind, QDir(testenv::home()).filePath(QStringLiteral("fixtures/") + name));
}

// Gives an empty folder each time: what an earlier call with the same name left there is deleted,
// so two folders needed at once must have different names.
QString folder(const QString& name)
{
    QDir dir(QDir(testenv::home()).filePath(QStringLiteral("work/") + name));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

// The old value of the variable is saved before the body replaces it. The folder name is fixed and
// folder() empties it, so keep one instance alive at a time.
ConverterScript::ConverterScript(const QString& body)
    : m_resources(folder(QStringLiteral("converter-resources")))
    , m_previous(qEnvironmentVariable("REELWRIGHT_RESOURCES"))
{
    // Takes the resources already in use when the variable is set, and the source tree's folder
    // otherwise, so everything but the converter stays as it would be without the script.
    const QDir real(m_previous.isEmpty() ? QDir(testenv::sourceDir()).filePath(QStringLiteral("resources")) : m_previous);
    for (const QFileInfo& entry : real.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QFile::link(entry.absoluteFilePath(), QDir(m_resources).filePath(entry.fileName()));
    // The full path is written into the script, so it does not depend on the PATH of the process
    // that runs it.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // The three values go into one arg call, which replaces them in a single pass: a percent sign
    // and digit inside the body is not taken for a place marker.
    testfiles::writeExecutable(QDir(m_resources).filePath(QStringLiteral("BrindlewayConverter")),
                               QStringLiteral("#!/bin/sh\nFFMPEG='%1'\nPIDFILE='%2'\n%3\n")
                                   .arg(ffmpeg, pidFile(), body)
                                   .toUtf8());
    qputenv("REELWRIGHT_RESOURCES", m_resources.toUtf8());
}

ConverterScript::~ConverterScript()
{
    // An empty saved value means that there was nothing to restore, so the variable is removed and
    // not left set to an empty text.
    if (m_previous.isEmpty())
        qunsetenv("REELWRIGHT_RESOURCES");
    else
        qputenv("REELWRIGHT_RESOURCES", m_previous.toUtf8());
}

// exec replaces the shell with ffmpeg under the same process id, so the id written first is the
// one ffmpeg runs with. -re reads the input at its own speed, so a 2 second file takes about 2
// seconds and a test has time to act. It stands before the passed arguments because it is an input
// option.
SlowConverter::SlowConverter()
    : ConverterScript(QStringLiteral("echo $$ > \"$PIDFILE\"\nexec \"$FFMPEG\" -re \"$@\""))
{
}

// The spaces around $* let ' concat ' match as a whole word even at either end of the list. A join
// fails at once with exit code 1, and other runs pass through to ffmpeg.
FailingJoinConverter::FailingJoinConverter()
    : ConverterScript(QStringLiteral("case \" $* \" in *' concat '*) exit 1 ;; esac\nexec \"$FFMPEG\" \"$@\""))
{
}

// A join is recognised by the word concat, writes its id to a file of its own and repeats its
// input 30 more times at normal speed, so it lasts long enough to be stopped. The ".join" suffix
// has to agree with joinPidFile.
EndlessJoinConverter::EndlessJoinConverter(bool convertAtOwnSpeed)
    : ConverterScript(
          QStringLiteral("case \" $* \" in *' concat '*) echo $$ > \"$PIDFILE.join\"; "
                         "exec \"$FFMPEG\" -re -stream_loop 30 \"$@\" ;; esac\n")
          + (convertAtOwnSpeed
                 // A probe (two arguments) and a still picture run at once; a
                 // conversion at its input's speed.
                 ? QStringLiteral("[ \"$#\" -eq 2 ] && exec \"$FFMPEG\" \"$@\"\n"
                                  "case \" $* \" in *' image2 '*) exec \"$FFMPEG\" \"$@\" ;; esac\n"
                                  "echo $$ > \"$PIDFILE\"\nexec \"$FFMPEG\" -re \"$@\"")
                 : QStringLiteral("exec \"$FFMPEG\" \"$@\"")))
{
    // Ids left by an earlier test would otherwise be returned at once by the wait functions,
    // before the new process has started.
    QFile::remove(pidFile());
    QFile::remove(joinPidFile());
}

// Asks every 20 ms until the file holds a positive number. A file still empty between its creation
// and the write reads as 0, so the loop goes on. The result is 0 when the time runs out.
qint64 EndlessJoinConverter::waitForJoinPid(int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const qint64 pid = testfiles::readText(joinPidFile()).trimmed().toLongLong();
        if (pid > 0)
            return pid;
        QThread::msleep(20);
    }
    return 0;
}

// Lies outside the resources folder, so emptying that folder does not remove it. The path is the
// same for every script.
QString ConverterScript::pidFile() const { return QDir(testenv::home()).filePath(QStringLiteral("slow-converter.pid")); }

// Works like waitForJoinPid but with a fixed limit of 10 seconds. It returns as soon as the id is
// written, which is just before exec, so ffmpeg itself may not have opened its files yet.
qint64 ConverterScript::waitForPid() const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        const qint64 pid = testfiles::readText(pidFile()).trimmed().toLongLong();
        if (pid > 0)
            return pid;
        QThread::msleep(20);
    }
    return 0;
}

} // namespace fixtures
