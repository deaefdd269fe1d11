#include "conversion/H264Level.h"

#include "conversion/VideoMetaInfo.h"

#include <QRegularExpression>
#include <cmath>

namespace {

struct Limits {
    int level;
    qint64 macroblocksPerSecond; // MaxMBPS
    qint64 frameMacroblocks;     // MaxFS
    qint64 kilobitsPerSecond;    // MaxBR for Baseline and Main (1000 bit/s units)
};

// Table A-1 of H.264, in level order (1b left out: no preset names it).
constexpr Limits kLevels[] = {
    {10, 1485, 99, 64},          {11, 3000, 396, 192},        {12, 6000, 396, 384},
    {13, 11880, 396, 768},       {20, 11880, 396, 2000},      {21, 19800, 792, 4000},
    {22, 20250, 1620, 4000},     {30, 40500, 1620, 10000},    {31, 108000, 3600, 14000},
    {32, 216000, 5120, 20000},   {40, 245760, 8192, 20000},   {41, 245760, 8192, 50000},
    {42, 522240, 8704, 50000},   {50, 589824, 22080, 135000}, {51, 983040, 36864, 240000},
    {52, 2073600, 36864, 240000}, {60, 4177920, 139264, 240000}, {61, 8355840, 139264, 480000},
    {62, 16711680, 139264, 800000},
};

// MaxBR is in units of 1000 bit/s for Baseline, Main and Extended; the High
// profiles allow more (table A-2).
double bitRateFactor(const QString& profile)
{
    const QString name = profile.toLower();
    if (name == QLatin1String("high"))
        return 1.25;
    if (name == QLatin1String("high10"))
        return 3.0;
    if (name == QLatin1String("high422") || name == QLatin1String("high444") || name == QLatin1String("high444p"))
        return 4.0;
    return 1.0;
}

// Where the output's options begin: after the last input's path.
qsizetype outputOptionsStart(const QStringList& arguments)
{
    const qsizetype input = arguments.lastIndexOf(QStringLiteral("-i"));
    return input < 0 ? 0 : input + 2;
}

// The value after the last occurrence of one of the options among the output's.
QString optionValue(const QStringList& arguments, std::initializer_list<const char*> names)
{
    QString value;
    for (qsizetype i = outputOptionsStart(arguments); i + 1 < arguments.size(); ++i)
        for (const char* name : names)
            if (arguments.at(i) == QLatin1String(name))
                value = arguments.at(i + 1);
    return value;
}

// "8000k" as 8000, "2M" as 2000, "64000" (bit/s) as 64; 0 when none.
int kilobitsOf(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9.]+)([kKmM]?)$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return 0;
    const double number = match.captured(1).toDouble();
    const QString unit = match.captured(2).toLower();
    const double kilobits = unit == QLatin1String("k") ? number : unit == QLatin1String("m") ? number * 1000 : number / 1000;
    return static_cast<int>(std::ceil(kilobits));
}

qint64 macroblocks(int pixels) { return (pixels + 15) / 16; }

} // namespace

namespace H264Level {

int lowestLevelFor(const Output& output)
{
    if (output.width <= 0 || output.height <= 0 || !(output.frameRate > 0))
        return 0;
    const qint64 across = macroblocks(output.width);
    const qint64 down = macroblocks(output.height);
    const qint64 frame = across * down;
    const double perSecond = static_cast<double>(frame) * output.frameRate;
    const double factor = bitRateFactor(output.profile);
    for (const Limits& limits : kLevels) {
        // Neither side may be longer than the square root of 8 MaxFS (A.3.1).
        const bool sizeFits = frame <= limits.frameMacroblocks && across * across <= 8 * limits.frameMacroblocks
                              && down * down <= 8 * limits.frameMacroblocks;
        const bool rateFits = perSecond <= static_cast<double>(limits.macroblocksPerSecond);
        const bool bitRateFits = output.kilobitsPerSecond <= static_cast<double>(limits.kilobitsPerSecond) * factor;
        if (sizeFits && rateFits && bitRateFits)
            return limits.level;
    }
    return 0;
}

QString levelText(int level) { return QStringLiteral("%1.%2").arg(level / 10).arg(level % 10); }

int levelFromText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || value <= 0)
        return 0;
    // As x264 reads it: "3.1" and "31" are the same level.
    return value < 7 ? static_cast<int>(value * 10 + 0.5) : static_cast<int>(value);
}

Output outputOf(const QStringList& arguments, const VideoMetaInfo& input)
{
    Output output;
    output.width = input.videoWidth;
    output.height = input.videoHeight;
    output.frameRate = input.videoFrameRate;
    const QString size = optionValue(arguments, {"-s"});
    if (const qsizetype x = size.indexOf(QLatin1Char('x')); x > 0) {
        output.width = size.left(x).toInt();
        output.height = size.mid(x + 1).toInt();
    }
    if (const QString rate = optionValue(arguments, {"-r"}); !rate.isEmpty())
        output.frameRate = rate.toDouble();
    output.kilobitsPerSecond = kilobitsOf(optionValue(arguments, {"-vb", "-b:v"}));
    output.profile = optionValue(arguments, {"-profile:v"});
    return output;
}

int requiredLevel(const QStringList& arguments, const VideoMetaInfo& input)
{
    return lowestLevelFor(outputOf(arguments, input));
}

void fitLevel(QStringList& arguments, const VideoMetaInfo& input)
{
    // Only x264 reads "-level" as an H.264 level.
    if (!arguments.contains(QStringLiteral("libx264")))
        return;
    qsizetype at = -1;
    for (qsizetype i = outputOptionsStart(arguments); i + 1 < arguments.size(); ++i)
        if (arguments.at(i) == QLatin1String("-level"))
            at = i;
    if (at < 0)
        return;
    const int named = levelFromText(arguments.at(at + 1));
    const int required = requiredLevel(arguments, input);
    if (required <= 0) {
        arguments.remove(at, 2);
        return;
    }
    if (named < required)
        arguments[at + 1] = levelText(required);
}

} // namespace H264Level
