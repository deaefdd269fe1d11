#pragma once
// One output format of the profile file ("profile.xml" among the resources),
// and the class-level catalogue of all of them; also the codec table that
// turns codec names into ffmpeg arguments, the channel mapping, the accepted
// input extensions and the fixed option lists of the format sheet.
//
// Threading: the catalogue (init, Profiles) is loaded and read on the main
// thread, under a lock all the same; the codec table, the channel mapping and
// the fixed lists are stateless and also used on conversion threads.

#include "conversion/ProfilePreset.h"
#include "platform/XmlDocument.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct ConvertProfile {
    QString formatName;
    QString formatExtension;
    QString formatIcon;
    QString type; // "Video", "Audio" (any case) or another kind: a device
    std::optional<QList<profileVideo>> videoOptions; // nothing without a Video element
    QList<profileAduio> audioOptions;
    QList<profilePreset> presets;

    // "######### name, extension #########" and the presets, for logs.
    QString description() const;

    // --- The catalogue -----------------------------------------------------
    // (Re)loads the catalogue from the profile file; a file that is missing,
    // cannot be read, is not well-formed or cannot be taken in (memory ran
    // out) leaves the previous catalogue (nothing before the first success)
    // and fills `error`. Returns whether this load succeeded.
    static bool init(platform::Error* error = nullptr);
    // Loads from the given file instead of the resource (same rules).
    static bool initFromFile(const QString& path, platform::Error* error = nullptr);
    // Where the profile file is looked for among the resources.
    static QString profileFilePath();
    // The catalogue, loaded first when none has been; nothing while the file
    // cannot be loaded.
    static std::optional<QList<ConvertProfile>> Profiles();
    // The formats a document holds (every "//Format", in document order);
    // nothing, with `error` filled, when they cannot be taken from it.
    static std::optional<QList<ConvertProfile>> profilesFromDocument(const platform::XmlDocument& document,
                                                                     platform::Error* error = nullptr);

    // --- Reader operations --------------------------------------------------
    // The first element below `element` along the "/"-separated child path.
    static std::optional<platform::XmlNode> getSubNSXMLElement(const platform::XmlNode& element, const QString& path);
    static QString getAttributeValueFromNSXMLElement(const platform::XmlNode& element, const QString& attributeName,
                                                     const QString& defaultValue);
    // The attribute split at every "," (parts not trimmed); nothing when absent.
    static std::optional<QStringList> getNSArrayFromNSXMLElement(const platform::XmlNode& element,
                                                                  const QString& attributeName);

    // --- Codec and channel mapping -------------------------------------------
    // The codec's ffmpeg arguments, blanks between them; a name outside the
    // table comes back lower-cased, nothing for nothing.
    static QString getFFMPEGCodecFromKnownCodec(const QString& codec, const QString& presetName,
                                                bool videoBitRateIsAuto = false);
    // 1 for "mono", 2 for "stereo" (any case), 6 when the text holds "5.1", else 0.
    static int getAudioChannelsFromString(const QString& text);

    // --- Fixed lists -------------------------------------------------------
    static QStringList ALL_VIDEO_FILE_FILTER();
    static QStringList allVideoFrameSize();
    static QStringList allVideoFps();
    static QStringList allvideoBitrate();
    static QStringList allAudioSample();
    static QStringList allAudioBitrate();
};
