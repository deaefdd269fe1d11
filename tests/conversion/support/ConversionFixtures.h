#pragma once
// Media files for the conversion tests, made with ffmpeg's lavfi sources the
// first time a test asks for them (2 seconds each, small pictures), and a
// slowed converter: a "BrindlewayConverter" script among private resources
// that runs the real ffmpeg at the input's own speed and notes its process id,
// so that a test can stop or kill a conversion while it runs.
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
};

// A fixture of that kind at `path` (made when missing); the path.
QString make(Kind kind, const QString& path);
// A fixture of that kind in this process's fixture folder.
QString shared(Kind kind);
// A private folder for one test's files (made afresh).
QString folder(const QString& name);

// Points the program at a converter that runs at real-time speed; undone by
// the destructor. Its process id is written to pidFile() while it runs.
class SlowConverter {
public:
    SlowConverter();
    ~SlowConverter();
    QString pidFile() const;
    // The converter's process id once it has started (waits up to 10 s); 0 when it did not.
    qint64 waitForPid() const;

private:
    QString m_resources;
    QString m_previous;
};

} // namespace fixtures
