/*
 * Builds the display texts from language look-ups, filling placeholders such as "[#Size#]" with
 * values from a preset or a count. The preset functions choose their text by testing the preset's
 * fields in a fixed order, so the first case that fits decides.
 */
#include "conversion/ConversionTexts.h"

#include "shared/Lang.h"
#include "shared/RegexMethod.h"
#include "shared/ToolString.h"

namespace ConversionTexts {
namespace {

QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

QString filled(const char* key, const QString& placeholder, const QString& value)
{
    return ToolString::replaceString(text(key), placeholder, value);
}

bool isGif(const profilePreset& preset)
{
    return preset.videoCodec.compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString formatTitle(const QString& formatName)
{
    return filled("Convert:ToFormat", QStringLiteral("[#Format#]"), formatName);
}

QString presetTitleKey(const QString& presetName)
{
    QString key;
    bool wordStart = true;
    for (const QChar c : presetName) {
        if (!c.isLetterOrNumber()) {
            wordStart = true;
            continue;
        }
        // Only the first character of a word is raised and the rest keep their case: "HD 720p"
        // gives "ConvertPreset:HD720p". Any run of spaces or punctuation counts as one break.
        key += wordStart ? c.toUpper() : c;
        wordStart = false;
    }
    return QStringLiteral("ConvertPreset:") + key;
}

QString presetTitle(const QString& presetName)
{
    const QString translated = Lang::LangWithKeys(presetTitleKey(presetName));
    return translated.isEmpty() ? presetName : translated;
}

QString audioQuality(const profilePreset& preset)
{
    if (preset.isLosslessAudio)
        return text("Convert:LosslessQuality");
    // One digit is enough to count as a bit rate: "128" shows as "128 Kbps", while an empty value
    // or "Auto" falls through to the automatic text.
    if (!RegexMethod::regexGetStringFromString(preset.audioBitrate, QStringLiteral("\\d+")).isEmpty())
        return QStringLiteral("%1 Kbps").arg(preset.audioBitrate);
    return text("Convert:AutoQuality");
}

QString presetSizeLine(const profilePreset& preset)
{
    if (preset.isAudio) {
        // Tested before the bit rate, so a lossless preset that still carries a bit rate is shown
        // as lossless.
        if (preset.isLosslessAudio)
            return text("Convert:PresetLossless");
        if (preset.audioBitrate.isEmpty())
            return text("Convert:PresetOriginalQuality");
        return filled("Convert:PresetBitrateUpTo", QStringLiteral("[#Bitrate#]"), preset.audioBitrate);
    }
    if (preset.videoWidth.isEmpty() && preset.videoHeight.isEmpty())
        return text("Convert:PresetOriginalSize");
    // A GIF preset shows only its width, as in "480x*", whatever height it holds; another preset
    // with 1280 and 720 gives "1280x720".
    const QString size =
        QStringLiteral("%1x%2").arg(preset.videoWidth, isGif(preset) ? QStringLiteral("*") : preset.videoHeight);
    return filled("Convert:PresetSizeUpTo", QStringLiteral("[#Size#]"), size);
}

QString loadingCount(int added, int total)
{
    QString count = filled("Convert:LoadingFiles", QStringLiteral("[#Added#]"), QString::number(added));
    return ToolString::replaceString(count, QStringLiteral("[#Total#]"), QString::number(total));
}

QString countedText(const char* key, int count)
{
    const QString name = QLatin1String(key) + (count == 1 ? QStringLiteral("One") : QString());
    return ToolString::replaceString(Lang::LangWithKeys(name), QStringLiteral("[#Count#]"), QString::number(count));
}

QString noVideo()
{
    return text("Convert:NoVideo");
}

QString noAudio()
{
    return text("Convert:NoAudio");
}

} // namespace ConversionTexts
