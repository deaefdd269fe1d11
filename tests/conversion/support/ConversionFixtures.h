#pragma once
// Media files for the conversion tests, made with ffmpeg's lavfi sources the
// first time a test asks for them (2 seconds each but one, small pictures), and
// converter scripts that stand in for "BrindlewayConverter": one that runs the
// real ffmpeg at the input's own speed and notes its process id, so that a
// test can stop or kill a conversion while it runs, and one whose joins fail.
//
// Not thread-safe: call from the test's main thread.

#include <QString>

namespace fixtures {

enum class Kind {
    Video,        // 640x360 at 30 fps, H.264 with a stereo AAC 44100 Hz track, .mp4
    AudioOnly,    // AAC stereo 44100 Hz, .m4a
    TwoAudio,     // 320x240 H.264 with two audio tracks (stereo and mono), .mkv
    SmallVideo,   // 320x180 at 25 fps with sound, .mp4
    SilentVideo,  // 320x180 at 25 fps, H.264 without any sound, .mp4
    VariableRate, // 10 s of 320x240 with sound, a frame a second for 8 s, then 2 s at 30 fps (68 pictures), .mp4
    CoverArtSong, // MP3 with a cover picture (a video stream of one still), .mp3
    Video4By3,    // 800x600 at 25 fps with sound, .mp4
    Video16By9,   // 1920x1080 colour bars at 25 fps with sound, .mp4
};

// A fixture of that kind at `path` (made when missing); the path.
QString make(Kind kind, const QString& path);
// A fixture of that kind in this process's fixture folder.
QString shared(Kind kind);
// A short H.264 video with a stereo AAC track, of that size and rate, at
// `path` (made when missing); the path.
QString videoOfSize(const QString& path, int width, int height, int frameRate, double seconds = 1.0);
// A private folder for one test's files (made afresh).
QString folder(const QString& name);

// Points the program at a "BrindlewayConverter" shell script among private
// resources; undone by the destructor. In the script, "$FFMPEG" is the real
// ffmpeg and "$PIDFILE" the file pidFile() reads.
class ConverterScript {
public:
    explicit ConverterScript(const QString& body);
    ~ConverterScript();
    QString pidFile() const;
    // The converter's process id once it has started (waits up to 10 s); 0 when it did not.
    qint64 waitForPid() const;

private:
    QString m_resources;
    QString m_previous;
};

// A converter that runs the real ffmpeg at the input's own speed and writes
// its process id to pidFile() while it runs.
class SlowConverter : public ConverterScript {
public:
    SlowConverter();
};

// The real ffmpeg, except that every join fails (as when the disk is full).
class FailingJoinConverter : public ConverterScript {
public:
    FailingJoinConverter();
};

// The real ffmpeg, except that a join copies its parts over and over at
// their own speed (for minutes) and notes its process id in joinPidFile().
// With `convertAtOwnSpeed`, each conversion too runs at its input's speed
// and notes its process id in pidFile().
class EndlessJoinConverter : public ConverterScript {
public:
    explicit EndlessJoinConverter(bool convertAtOwnSpeed = false);
    QString joinPidFile() const { return pidFile() + QStringLiteral(".join"); }
    // The join's process id once it has started (waits up to `timeoutMs`); 0 when it did not.
    qint64 waitForJoinPid(int timeoutMs = 60000) const;
};

} // namespace fixtures
