#pragma once
// The automatic conversion of a finished recording to the record format
// chosen in the preferences ("MOV" by default), with a fixed argument set per
// format. The converted file replaces the recording only once it is complete
// and its entry still wants it: convert() writes the new file beside the
// recording and leaves the recording alone; replaceRecording() then deletes
// the recording, on the thread that decides (the main thread for the list).
//
// Threading: convert() blocks its thread until ffmpeg ends and keeps no
// state; it may run on any thread. Another thread stops it through the child.

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class RecordingConverter {
public:
    RecordingConverter() = delete;

    // The list entry's conversion states.
    enum Status : int { Waiting = 0, Converting = 1, Done = 2, Failed = 3, None = 4 };

    struct Result {
        int exitCode = -1;   // ffmpeg's exit code; -1 when it did not run
        int status = Failed; // Done or Failed
        QString outputPath;  // the converted file (Done only)
    };

    // The arguments after "-i <recording>" for a format name (any case), the
    // shared tail included; nothing for a format outside asf, avi, wmv, flv, mov.
    static std::optional<QStringList> formatArguments(const QString& format);
    // The output's extension: the format's lower-case name; "mp4" for any other.
    static QString outputExtension(const QString& format);

    // Converts the recording to the format into a new file beside it; the
    // recording stays. `onStatus` (may be empty) hears Converting at the
    // start and the final state, on this thread, before the result is
    // returned. `child`, when given, runs ffmpeg, so that another thread may
    // stop it: a stopped conversion fails and leaves no output.
    static Result convert(const QString& recordingPath, const QString& format,
                          const std::function<void(int status)>& onStatus = {},
                          platform::ChildProcess* child = nullptr);
    // After a conversion that succeeded: deletes the recording, which the
    // converted file replaces (never when the two paths are the same).
    static void replaceRecording(const QString& recordingPath, const Result& result);
};
