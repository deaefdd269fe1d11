#pragma once
// The automatic conversion of a finished recording to the record format
// chosen in the preferences ("MOV" by default), with a fixed argument set per
// format. The converted file replaces the recording only once it is complete:
// the recording is deleted after ffmpeg has ended with success and written a
// non-empty file, never before, and never when the conversion failed.
//
// Threading: convert() blocks its thread until ffmpeg ends and keeps no
// state; it may run on any thread. It cannot be stopped once started.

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

    // Converts the recording to the format. `onStatus` (may be empty) hears
    // Converting at the start and the final state, on this thread, before
    // the result is returned. `child`, when given, runs ffmpeg, so that
    // another thread may stop it (the recording then stays as it was).
    static Result convert(const QString& recordingPath, const QString& format,
                          const std::function<void(int status)>& onStatus = {},
                          platform::ChildProcess* child = nullptr);
};
