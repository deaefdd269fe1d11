#pragma once
// The state of the recording, as the coordinator keeps it and posts it with
// "UpdateRecordingState" (key "RecordState"). Here, below the recording
// engine, so that every layer that reads the notification names the states
// the same way. The posted numbers are fixed: made once by stateCode() where
// the notification is posted, read back once by recordingStateOf() where it
// is received.
//
// Threading: plain values and functions, any thread.

#include <QString>
#include <QVariantMap>

inline constexpr const char* kRecordStateKey = "RecordState";

enum class RecordingState : qint64 {
    Idle = 0,
    Recording = 1,
    Paused = 2,
    Stopped = 3,
    Processing = 4, // the microphone track is being merged
    MergeDone = 5,
};

constexpr qint64 stateCode(RecordingState state)
{
    return static_cast<qint64>(state);
}

// The state a notification's user information carries ("RecordState");
// Idle when it carries none.
inline RecordingState recordingStateOf(const QVariantMap& userInfo)
{
    return static_cast<RecordingState>(userInfo.value(QString::fromLatin1(kRecordStateKey)).toLongLong());
}
