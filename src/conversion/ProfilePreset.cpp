/*
 * Turns a preset into log text, and into and out of the keyed archive kept in the settings.
 * Encoding and decoding walk the same table of keys and members, so a text field added there is
 * both written and read, while the switches are handled by hand in each direction. isDefault,
 * imageName and the two option lists are not archived and come back with their defaults.
 */
#include "conversion/ProfilePreset.h"

#include "platform/Archive.h"
#include "shared/AppSettings.h"

namespace {

// Written into the archive and checked on reading; both sides must use the same name.
const QString kClassName = QStringLiteral("profilePreset");

QString yesNo(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("NO"); }

// The texts of the archive in the order they are written.
struct TextField {
    const char* key;
    // A pointer to member, so one loop can read or set the field on whichever preset it is given.
    QString profilePreset::*field;
};
// The keys are part of the stored data: after renaming one, a value saved under the old key is no
// longer found and its field stays null.
const TextField kTextFields[] = {
    {"_extensionName", &profilePreset::extensionName},   {"_profileImageName", &profilePreset::profileImageName},
    {"_profileName", &profilePreset::profileName},       {"_name", &profilePreset::name},
    {"_videoCodec", &profilePreset::videoCodec},         {"_videoWidth", &profilePreset::videoWidth},
    {"_videoHeight", &profilePreset::videoHeight},       {"_videoFrameRate", &profilePreset::videoFrameRate},
    {"_videoBitrate", &profilePreset::videoBitrate},     {"_audioCodec", &profilePreset::audioCodec},
    {"_audioBitrate", &profilePreset::audioBitrate},     {"_audioChannel", &profilePreset::audioChannel},
    {"_audioSampleRate", &profilePreset::audioSampleRate},
};

} // namespace

QString profileAduio::description() const
{
    auto join = [](const std::optional<QStringList>& list) { return list ? list->join(QLatin1Char(',')) : QString(); };
    // One call with four values replaces the markers in a single pass, so a "%2" inside the codec
    // is not filled in. An absent list prints like an empty one.
    return QStringLiteral("\ncodec: %1\nbitrate: %2\nsample rate: %3\nchannel: %4")
        .arg(codec, join(bitRate), join(sampleRate), join(channel));
}

QString profilePreset::description() const
{
    // Joined piece by piece: a value holding "%1" must stay as it is.
    const QString comma = QStringLiteral(", ");
    return QStringLiteral("Name: ") + name + QStringLiteral(", ExtensionName: ") + extensionName
        + QStringLiteral("\nVideo: Codec: ") + videoCodec + comma + videoWidth + QLatin1Char('x') + videoHeight + comma
        + videoBitrate + comma + videoFrameRate + QStringLiteral("\nAudio: ") + audioCodec + comma + audioBitrate
        + comma + audioChannel + comma + audioSampleRate;
}

QVariantMap profilePreset::encodeWithCoder() const
{
    QVariantMap coder = platform::Archive::object(kClassName);
    coder.insert(QStringLiteral("_isAudio"), yesNo(isAudio));
    // Lossless counts only together with isAudio: false and true are written as "NO". Decoding
    // applies the same rule.
    coder.insert(QStringLiteral("_isLosslessAudio"), yesNo(isAudio && isLosslessAudio));
    coder.insert(QStringLiteral("_isMerge"), yesNo(isMerge));
    coder.insert(QStringLiteral("_isKeepAspectRatio"), yesNo(keepAspectRatio));
    for (const TextField& text : kTextFields) {
        const QString& value = this->*text.field;
        // Null, not empty, is the test: a null text leaves its key out, while "" is written, which
        // keeps the two apart.
        if (!value.isNull())
            coder.insert(QLatin1String(text.key), value);
    }
    return coder;
}

std::optional<profilePreset> profilePreset::initWithCoder(const QVariant& value)
{
    if (!platform::Archive::isObject(value, kClassName))
        return std::nullopt;
    const QVariantMap coder = value.toMap();
    auto text = [&](const QString& key) {
        const auto found = coder.constFind(key);
        // A missing key gives a null text, which is not "YES", so a missing switch reads as off.
        return found == coder.constEnd() ? QString() : found->toString();
    };
    profilePreset preset;
    preset.isAudio = text(QStringLiteral("_isAudio")) == QLatin1String("YES");
    preset.isLosslessAudio = preset.isAudio && text(QStringLiteral("_isLosslessAudio")) == QLatin1String("YES");
    preset.isMerge = text(QStringLiteral("_isMerge")) == QLatin1String("YES");
    const QString keep = text(QStringLiteral("_isKeepAspectRatio"));
    // Unlike the other switches this one is on when its key is missing or empty, although a new
    // preset starts with false; "NO" turns it off.
    preset.keepAspectRatio = keep.isEmpty() || keep == QLatin1String("YES");
    for (const TextField& field : kTextFields) {
        const QString key = QLatin1String(field.key);
        // Without the key the field keeps the null of the new preset.
        if (coder.contains(key))
            preset.*field.field = coder.value(key).toString();
    }
    return preset;
}

std::optional<profilePreset> storedConvertLastPreset()
{
    return profilePreset::initWithCoder(AppSettings::convertLastPreset());
}

void storeConvertLastPreset(const profilePreset& preset)
{
    AppSettings::setConvertLastPreset(preset.encodeWithCoder());
}
