// The catalogue of output formats, read from the profile file.
#include "conversion/ConvertProfile.h"

#include "platform/BundleInfo.h"
#include "shared/CommLog.h"

#include <QDir>
#include <QFile>
#include <mutex>

namespace {

std::mutex g_catalogueMutex; // guards g_catalogue
// Has no value until a load succeeds, which tells "not loaded" from a loaded file with no formats.
std::optional<QList<ConvertProfile>> g_catalogue;

using platform::XmlNode;

// Looks at direct children only, keeps their order and returns copies; no match gives an empty
// list.
QList<XmlNode> childElements(const XmlNode& element, const QString& name)
{
    QList<XmlNode> found;
    for (const XmlNode& child : element.children)
        if (child.name == name)
            found.append(child);
    return found;
}

// The caller names the bit rate attribute because it is spelled BitRate in a format's Video items
// and Bitrate in a preset's Videos items. A missing list attribute leaves that field without a
// value, which readPreset can later fill from the format; a missing codec becomes an empty string.
profileVideo readVideoItem(const XmlNode& item, const QString& bitrateAttribute)
{
    profileVideo video;
    video.codec = ConvertProfile::getAttributeValueFromNSXMLElement(item, QStringLiteral("Codec"), QStringLiteral(""));
    video.frameSize = ConvertProfile::getNSArrayFromNSXMLElement(item, QStringLiteral("FrameSize"));
    video.bitrate = ConvertProfile::getNSArrayFromNSXMLElement(item, bitrateAttribute);
    video.frameRate = ConvertProfile::getNSArrayFromNSXMLElement(item, QStringLiteral("FrameRate"));
    return video;
}

profileAduio readAudioItem(const XmlNode& item)
{
    profileAduio audio;
    audio.codec = ConvertProfile::getAttributeValueFromNSXMLElement(item, QStringLiteral("Codec"), QStringLiteral(""));
    audio.channel = ConvertProfile::getNSArrayFromNSXMLElement(item, QStringLiteral("Channels"));
    audio.sampleRate = ConvertProfile::getNSArrayFromNSXMLElement(item, QStringLiteral("SampleRate"));
    audio.bitRate = ConvertProfile::getNSArrayFromNSXMLElement(item, QStringLiteral("BitRate"));
    return audio;
}

// A list that is missing or has no entries comes from the fallback.
void fillFrom(std::optional<QStringList>& list, const std::optional<QStringList>& fallback)
{
    if (!list || list->isEmpty())
        list = fallback;
}

// Returns a pointer into the caller's list, so it holds only while that list lives unchanged. The
// match is exact, including case, and the first of several equal codecs wins; null means no match.
template <typename Option>
const Option* firstWithCodec(const QList<Option>& options, const QString& codec)
{
    for (const Option& option : options)
        if (option.codec == codec)
            return &option;
    return nullptr;
}

// Reads the preset's own values first, then its option lists, which borrow from the format. The
// chosen values, such as Width or Codec, have no fallback: a missing one becomes an empty string.
profilePreset readPreset(const XmlNode& element, const ConvertProfile& format)
{
    auto attribute = [](const XmlNode& node, const char* name) {
        return ConvertProfile::getAttributeValueFromNSXMLElement(node, QLatin1String(name), QStringLiteral(""));
    };
    profilePreset preset;
    preset.profileName = format.formatName;
    preset.profileImageName = format.formatIcon;
    preset.name = element.attribute(QStringLiteral("Name"));
    preset.imageName = element.attribute(QStringLiteral("ImageName"));
    // Tests for presence, not content: an Extension that is there but empty is kept, and only a
    // missing one takes the format's.
    preset.extensionName = element.hasAttribute(QStringLiteral("Extension")) ? element.attribute(QStringLiteral("Extension"))
                                                                              : format.formatExtension;
    // Only the exact text True counts; "true" or "1" leave the flag off.
    preset.isDefault = element.attribute(QStringLiteral("Default")) == QLatin1String("True");
    preset.keepAspectRatio = true;

    // The Video child alone decides the kind of preset: without one it is audio, whether or not an
    // Audio child follows.
    if (const auto video = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Video"))) {
        preset.isAudio = false;
        preset.videoCodec = attribute(*video, "Codec");
        preset.videoWidth = attribute(*video, "Width");
        preset.videoHeight = attribute(*video, "Height");
        preset.videoBitrate = attribute(*video, "BitRate");
        preset.videoFrameRate = attribute(*video, "FrameRate");
    } else {
        preset.isAudio = true;
    }
    if (const auto audio = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Audio"))) {
        // The switch sits on the preset itself, and counts only with an Audio child.
        preset.isLosslessAudio = element.attribute(QStringLiteral("Lossless")) == QLatin1String("True");
        preset.audioCodec = attribute(*audio, "Codec");
        preset.audioBitrate = attribute(*audio, "BitRate");
        preset.audioChannel = attribute(*audio, "Channels");
        preset.audioSampleRate = attribute(*audio, "SampleRate");
    }
    if (const auto videos = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Videos"))) {
        QList<profileVideo> options;
        for (const XmlNode& item : childElements(*videos, QStringLiteral("Item"))) {
            profileVideo option = readVideoItem(item, QStringLiteral("Bitrate"));
            // An h264 item without FrameSize takes the whole FrameSize list of the format's first
            // h264 item, while a Bitrate list with entries given here stays as it is; lists are
            // replaced, not merged. With no such codec in the format, or no video options there,
            // the item keeps what it read.
            const profileVideo* fallback =
                format.videoOptions ? firstWithCodec(*format.videoOptions, option.codec) : nullptr;
            if (fallback) {
                fillFrom(option.frameSize, fallback->frameSize);
                fillFrom(option.bitrate, fallback->bitrate);
                fillFrom(option.frameRate, fallback->frameRate);
            }
            options.append(option);
        }
        preset.videoOptions = options;
    }
    if (const auto audios = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Audios"))) {
        QList<profileAduio> options;
        for (const XmlNode& item : childElements(*audios, QStringLiteral("Item"))) {
            profileAduio option = readAudioItem(item);
            // Works as for video, but the format's audio list needs no test for presence: without
            // an Audio child it is just empty.
            if (const profileAduio* fallback = firstWithCodec(format.audioOptions, option.codec)) {
                fillFrom(option.channel, fallback->channel);
                fillFrom(option.sampleRate, fallback->sampleRate);
                fillFrom(option.bitRate, fallback->bitRate);
            }
            options.append(option);
        }
        preset.audioOptions = options;
    }
    return preset;
}

// Order matters: readPreset copies from this format, so the name, extension, icon and option lists
// are filled before the presets are read. Moved up, the presets would lose their fallbacks without
// any error.
ConvertProfile readFormat(const XmlNode& element)
{
    ConvertProfile format;
    format.formatName = element.attribute(QStringLiteral("Name"));
    format.formatExtension = element.attribute(QStringLiteral("Extension"));
    format.formatIcon = element.attribute(QStringLiteral("Icon"));
    format.type = element.attribute(QStringLiteral("Type"));
    if (const auto video = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Video"))) {
        QList<profileVideo> options;
        for (const XmlNode& item : childElements(*video, QStringLiteral("Item")))
            options.append(readVideoItem(item, QStringLiteral("BitRate")));
        // Has a value only with a Video child; a Video child without items gives an empty list
        // rather than none.
        format.videoOptions = options;
    }
    if (const auto audio = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Audio")))
        for (const XmlNode& item : childElements(*audio, QStringLiteral("Item")))
            format.audioOptions.append(readAudioItem(item));
    // A format without presets is listed with none.
    if (const auto presets = ConvertProfile::getSubNSXMLElement(element, QStringLiteral("Presets")))
        for (const XmlNode& item : childElements(*presets, QStringLiteral("Preset")))
            format.presets.append(readPreset(item, format));
    return format;
}

} // namespace

QString ConvertProfile::description() const
{
    // The two-argument arg replaces both places in one pass, so a "%2" inside the name is left
    // alone. MP4 with mp4 gives "######### MP4, mp4 #########".
    QStringList lines{QStringLiteral("######### %1, %2 #########").arg(formatName, formatExtension)};
    for (const profilePreset& preset : presets) {
        lines << QStringLiteral("  ") + preset.name + QStringLiteral(", ") + preset.extensionName + QStringLiteral(", ")
                     + preset.imageName;
        lines << QStringLiteral("    Video: ") + preset.videoCodec + QStringLiteral(", ") + preset.videoWidth
                     + QLatin1Char('x') + preset.videoHeight + QStringLiteral(", ") + preset.videoBitrate
                     + QStringLiteral(" kb/s, ") + preset.videoFrameRate + QStringLiteral(" fps");
        lines << QStringLiteral("    Audio: ") + preset.audioCodec + QStringLiteral(", ") + preset.audioBitrate
                     + QStringLiteral(" kb/s, ") + preset.audioChannel + QStringLiteral(", ") + preset.audioSampleRate
                     + QStringLiteral(" Hz");
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns no value only when the query fails; a document without Format elements gives an empty
// list, which counts as success.
std::optional<QList<ConvertProfile>> ConvertProfile::profilesFromDocument(const platform::XmlDocument& document,
                                                                          platform::Error* error)
{
    platform::Error selectError;
    const QList<XmlNode> formats = document.select(QStringLiteral("//Format"), &selectError);
    if (!selectError.domain.isEmpty()) {
        platform::setError(error, selectError);
        return std::nullopt;
    }
    QList<ConvertProfile> profiles;
    for (const XmlNode& element : formats)
        profiles.append(readFormat(element));
    return profiles;
}

// Loads and reads the whole file before taking the lock, so other threads wait only for the final
// swap. Both failures are logged and reported in one domain, code 1 when the document does not
// load and code 2 when its formats cannot be selected; either way the previous catalogue stays.
bool ConvertProfile::initFromFile(const QString& path, platform::Error* error)
{
    platform::XmlDocument document;
    const auto loaded = document.load(path);
    if (!loaded.ok()) {
        CommLog::W(QStringLiteral("Profile file not loaded: %1 (%2)").arg(path, loaded.errorText()));
        platform::setError(error, platform::Error::make(QStringLiteral("ConvertProfileErrorDomain"), 1,
                                                        QStringLiteral("The profile file %1 cannot be read.").arg(path),
                                                        loaded.errorText()));
        return false;
    }
    platform::Error readError;
    std::optional<QList<ConvertProfile>> profiles = profilesFromDocument(document, &readError);
    if (!profiles) {
        CommLog::W(QStringLiteral("Profile file not read: %1 (%2)").arg(path, readError.localizedFailureReason()));
        platform::setError(error, platform::Error::make(QStringLiteral("ConvertProfileErrorDomain"), 2,
                                                        QStringLiteral("The profile file %1 cannot be read.").arg(path),
                                                        readError.localizedFailureReason()));
        return false;
    }
    std::lock_guard lock(g_catalogueMutex);
    g_catalogue = std::move(*profiles);
    return true;
}

QString ConvertProfile::profileFilePath()
{
    return QDir(platform::BundleInfo::resourcesPath()).filePath(QStringLiteral("profile.xml"));
}

bool ConvertProfile::init(platform::Error* error)
{
    return initFromFile(profileFilePath(), error);
}

std::optional<QList<ConvertProfile>> ConvertProfile::Profiles()
{
    {
        // This lock ends before init, which takes the same mutex in initFromFile; std::mutex is
        // not recursive, so holding it would deadlock. Two threads arriving early may both load
        // the file, and the later swap stands.
        std::lock_guard lock(g_catalogueMutex);
        if (g_catalogue)
            return g_catalogue;
    }
    init();
    // The outcome of init is read from the catalogue: after a failed load it still has no value,
    // unless another thread filled it, and the next call tries the file again.
    std::lock_guard lock(g_catalogueMutex);
    return g_catalogue;
}

// Walks down one level per step and takes the first child of each name, without going back: for
// A/B, if the first A has no B, a second A is not tried. Empty steps are dropped, so an empty path
// gives no result. The element returned is a copy.
std::optional<XmlNode> ConvertProfile::getSubNSXMLElement(const XmlNode& element, const QString& path)
{
    const XmlNode* current = &element;
    for (const QString& step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const XmlNode* next = nullptr;
        for (const XmlNode& child : current->children)
            if (child.name == step) {
                next = &child;
                break;
            }
        if (!next)
            return std::nullopt;
        current = next;
    }
    return current == &element ? std::nullopt : std::optional<XmlNode>(*current);
}

QString ConvertProfile::getAttributeValueFromNSXMLElement(const XmlNode& element, const QString& attributeName,
                                                          const QString& defaultValue)
{
    // The default stands in only for a missing attribute; one with an empty value gives an empty
    // string.
    if (!element.hasAttribute(attributeName))
        return defaultValue;
    const QString value = element.attribute(attributeName);
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<QStringList> ConvertProfile::getNSArrayFromNSXMLElement(const XmlNode& element,
                                                                      const QString& attributeName)
{
    if (!element.hasAttribute(attributeName))
        return std::nullopt;
    // Splits at commas and trims nothing: "640x480, 1280x720" gives "640x480" and " 1280x720".
    return element.attribute(attributeName).split(QLatin1Char(','));
}
