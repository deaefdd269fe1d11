#pragma once
// Recordings of ours as the real writers leave them, for tests of the
// crash-safe files and their recovery: a recording being written from
// synthetic capture, copies of it as a crash would leave it, and a
// recording with its microphone track beside it.
//
// Not thread-safe: one test thread uses a LiveRecording.

#include "support/SyntheticMedia.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ZTAVWritter;

namespace synthetic {

// A stereo sine at `frequency` Hz in 20 ms chunks.
AudioSettings tone(double frequency, double rate = 48000.0);

// Waits until the file has not changed size for a while: the writer has
// committed what it will commit until more comes in.
void waitUntilQuiet(const QString& path);

// A recording being written by the real writer from synthetic capture: a
// moving picture and a tone, fed as fast as the writer takes them.
class LiveRecording {
public:
    LiveRecording(const QString& path, double seconds, std::optional<AudioSettings> audio = tone(440.0),
                  VideoSettings video = {});
    // The capture given (of `video`'s size and `audio`'s format).
    LiveRecording(const QString& path, std::vector<TimedBuffer> capture, std::optional<AudioSettings> audio,
                  VideoSettings video);
    // Feeds the capture up to `seconds` after its start.
    void feedUntil(double seconds);
    // A copy of the file as it stands (in the test's home, under `name`),
    // once the writer has written what it will.
    QString snapshot(const QString& name);
    std::pair<bool, QVariantMap> finish();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    std::vector<TimedBuffer> m_buffers;
    std::size_t m_next = 0;
    std::shared_ptr<ZTAVWritter> m_writer;
};

// A 3.2 s recording with a 440 Hz tone of its own and a 1000 Hz microphone
// track beside it ("<base>.mp4" and "<base>.m4a" in `folder`, the names the
// coordinator gives them), both as a crash while recording left them, or
// both finished (a crash before the merge) when `finished`.
void makeRecordingWithTrack(const QString& folder, const QString& base, bool finished);

// The first sample description of an unfinished recording of ours made one
// that players refuse (no entry), while its fragments still read: finished,
// the file would not open. Gives back the bytes it wrote over (empty when it
// found none), so that a test can mend the file with them.
QByteArray refuseSampleDescription(const QString& path);
// Those bytes put back.
void mendSampleDescription(const QString& path, const QByteArray& bytes);

} // namespace synthetic
