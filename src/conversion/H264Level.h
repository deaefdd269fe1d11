#pragma once
// The level an H.264 output declares. A preset names one level for every
// output ("-level 3.0"), but a level is a promise about the frame size, the
// macroblocks a second and the bit rate; strict players refuse a file whose
// level does not allow what it holds (1080p flagged 3.0). The argument list
// of a conversion is checked against the limits of the levels (table A-1 of
// H.264) and its "-level" raised to the lowest one that allows the output;
// everything else in the list stays as the preset has it.
//
// Levels are written as x264 reads them: ten times the number (31 for 3.1).
//
// Thread-safe: pure functions.

#include <QString>
#include <QStringList>

struct VideoMetaInfo;

namespace H264Level {

// What a level has to allow. A bit rate of 0 is none given (a quality
// target); `profile` is the "-profile:v" value, whose bit-rate factor differs
// (High allows a quarter more than Baseline and Main).
struct Output {
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    int kilobitsPerSecond = 0;
    QString profile;
};

// The lowest level whose limits allow the output; 0 when the size or rate is
// unknown or no level allows it.
int lowestLevelFor(const Output& output);

// "-level" text of a level ("4.0" for 40).
QString levelText(int level);
// A "-level" value as x264 reads it ("3.0", "3.1", "31"); 0 when it is none.
int levelFromText(const QString& text);

// The output an ffmpeg argument list asks for: its "-s", "-r", "-vb"/"-b:v"
// and "-profile:v" after the last input; what it leaves out is the input's
// (its probed size and rate).
Output outputOf(const QStringList& arguments, const VideoMetaInfo& input);
// The level an argument list must declare: the lowest that allows its
// output; 0 when that is unknown.
int requiredLevel(const QStringList& arguments, const VideoMetaInfo& input);

// Raises the list's "-level" to the lowest level that allows its output
// (a higher one named stays). A list without "-level", or not for x264, is
// left alone; where no level is known to fit (the size or rate unknown, or
// beyond every level), the "-level" goes and x264 chooses from what it
// encodes.
void fitLevel(QStringList& arguments, const VideoMetaInfo& input);

} // namespace H264Level
