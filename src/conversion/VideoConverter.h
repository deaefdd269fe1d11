#pragma once
// Everything the converter does with the ffmpeg executable (AppSettings::
// ffmpegFile()): probing a file's media information, taking a still picture,
// building the argument list of one conversion, running it with progress and
// a stop, and joining converted files into one. Class-level operations only.
//
// Every run is a child process with an argument list, never a shell. Paths
// reach ffmpeg absolute, so that no name is read as a protocol ("concat:").
//
// Threading: probe, thumbnail and builder keep no state and may run on any
// thread at once. startConvertWithItem and startMerge block their thread
// (the converter window's run thread) until ffmpeg ends; runs never overlap.
// The running conversion and its item are class-wide under one lock, so that
// stopConvert (main thread) finds either the running child or none; a join
// is stopped through the child its caller hands it.

#include "conversion/ConvertItem.h"
#include "conversion/ProfilePreset.h"
#include "conversion/VideoMetaInfo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {
class ChildProcess;
}

class VideoConverter {
public:
    VideoConverter() = delete;

    static QString ffmpegPath();
    // True when a file (not a folder) is at the executable's path.
    static bool ffmpegExists();

    // --- Media information --------------------------------------------------
    // Nothing when nothing exists at the path or ffmpeg shows neither a video
    // nor an audio stream.
    static std::optional<VideoMetaInfo> getVideoMetaInfo(const QString& path);
    // The same from ffmpeg's console output for that path (no run).
    static std::optional<VideoMetaInfo> metaInfoFromFFMPEGOutput(const QString& path, const QString& output);
    // The first "Duration:" of the output: whole seconds as decimal text with
    // the flag, else "hh:mm:ss" as found; nothing when there is none.
    static QString getDurationFromFFMPEGOutput(const QString& output, bool intFormat);

    // A still picture (PNG bytes) at 10, 3 or 1 seconds for durations above
    // 10, from 4 to 10, and up to 3; empty when none could be taken.
    static QByteArray getThumbnailImage(const QString& path, qint64 totalSeconds);
    static int thumbnailPosition(qint64 totalSeconds);

    // --- Arguments ----------------------------------------------------------
    // The arguments of one conversion of the item into its OutputFileName
    // (not including the executable).
    static QStringList getConvertArgumentsWithOutputPreset(const profilePreset& preset, const ConvertItem& item,
                                                           const QStringList& trimArgs = {});
    // "scale=w:h,pad=ow:oh:x:y" fitting the source into the output with its
    // aspect ratio kept; empty when no filter is needed.
    static QString getCorrectVideoSizeWithInputSize(double sourceWidth, double sourceHeight, double outputWidth,
                                                    double outputHeight);

    // --- Running --------------------------------------------------------------
    // Converts the item with the preset into the folder; returns when ffmpeg
    // has ended, with the item's status, progress, output path and log set.
    // A stopped conversion leaves no output file behind.
    static void startConvertWithItem(const std::shared_ptr<ConvertItem>& item, const profilePreset& preset,
                                     const QString& outputFolder);
    // Stops the running conversion, if any (its item becomes 5). Returns at once.
    static void stopConvert();
    // Stops the item's conversion, whatever point it has reached, and only
    // that one: a waiting item becomes 4 and is never started, a converting
    // one (also one whose progress already reached its end) becomes 5 and its
    // ffmpeg is ended; a finished or failed one is left alone. The thread
    // converting it removes its output. Returns at once.
    static void stopConvert(const std::shared_ptr<ConvertItem>& item);
    // The item of the last conversion started, if any.
    static std::shared_ptr<ConvertItem> currentItem();

    // Joins the files, in order, into the output file; true on success.
    // `child`, when given, runs ffmpeg, so that another thread can stop the
    // join (ChildProcess::requestStop, also before it starts): it then ends
    // false and leaves no output behind, as a failed join does.
    static bool startMerge(const QStringList& paths, const QString& outputFile, const QString& presetProfileName,
                           platform::ChildProcess* child = nullptr);
    // The concat demuxer's list for the paths that exist: "file '<path>'\n"
    // each, quotes inside a path written as '\''. The list is read line by
    // line, so a path holding a line end cannot be listed: null then (a name
    // never adds a line).
    static QString concatListText(const QStringList& paths);

    // The progress time in a piece of output: whole seconds as text with the
    // flag, else as found ("00:01:05.43"); nothing when there is none.
    static QString getCurrentTimeFromFFMPEGOutput(const QString& text, bool intFormat);
};
