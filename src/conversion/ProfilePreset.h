#pragma once
// The records of the conversion catalogue: the codec option lists a format
// offers (profileVideo, profileAduio), one output preset (profilePreset) and
// the per-file conversion settings (ConvertSettings).
//
// Every value is text exactly as the profile file or the user wrote it;
// numbers are read only by the argument builder and the format sheet. A null
// QString (or an absent optional list) is "nothing", apart from "".
//
// Thread-safe: plain values. A preset handed to a conversion is only read.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

struct profileVideo {
    QString codec;
    std::optional<QStringList> frameSize;
    std::optional<QStringList> bitrate;   // kb/s
    std::optional<QStringList> frameRate;
};

struct profileAduio {
    QString codec;
    std::optional<QStringList> channel;
    std::optional<QStringList> sampleRate; // Hz
    std::optional<QStringList> bitRate;    // kb/s

    // "\ncodec: %@\nbitrate: %@\nsample rate: %@\nchannel: %@", for logs.
    QString description() const;
};

struct profilePreset {
    bool isDefault = false; // from the profile file only; never archived
    QString name;
    QString profileName;
    QString profileImageName;
    QString extensionName;
    QString imageName;
    bool isAudio = false;
    bool isLosslessAudio = false;
    QString videoCodec;
    QString videoWidth;
    QString videoHeight;
    QString videoFrameRate; // "Auto", "Original" or a decimal number
    QString videoBitrate;   // "Auto", "Original" or kb/s
    bool keepAspectRatio = false;
    QString audioCodec;
    QString audioBitrate;
    QString audioChannel;   // "Auto", "Original", "Mono", "Stereo", "5.1", "5.1(side)"
    QString audioSampleRate;
    std::optional<QList<profileVideo>> videoOptions; // the Part's `profileVideo` field
    std::optional<QList<profileAduio>> audioOptions; // the Part's `profileAudio` field
    bool isMerge = false;

    // "Name: %@, ExtensionName: %@\nVideo: ...\nAudio: ..." (the runner logs it).
    QString description() const;

    // The keyed archive kept in "ConvertLastPreset": an object of class
    // "profilePreset" whose values are all texts ("YES"/"NO" for switches).
    QVariantMap encodeWithCoder() const;
    // Nothing when the value is not such an object.
    static std::optional<profilePreset> initWithCoder(const QVariant& coder);
};

// The stored last preset, read afresh on every call (nothing when none is stored).
std::optional<profilePreset> storedConvertLastPreset();
void storeConvertLastPreset(const profilePreset& preset);

struct ConvertSettings {
    bool audioEnabled = false; // the row keeps one of the source's audio tracks
};
