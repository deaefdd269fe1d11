#pragma once
// What a media file holds, as ffmpeg's console output for "-i" tells it: the
// duration, the overall bit rate, one video stream and any number of audio
// streams; and the information text the user sees for it.
//
// Thread-safe: a plain value; the operations keep no state and block the
// calling thread while ffmpeg runs.

#include <QString>
#include <QStringList>
#include <optional>

struct VideoMetaInfo {
    bool isValid = false;
    QString fileFormat; // the extension, upper-cased
    QString fileName;   // full path
    qint64 fileSize = 0;
    QString duration;   // "hh:mm:ss"
    qint64 seconds = 0;
    double exactSeconds = 0.0; // the duration with its fraction; 0 when unknown
    double overallBitrate = 0.0; // kb/s
    bool hasVideo = false;
    QString videoCodec;
    int videoWidth = 0;
    int videoHeight = 0;
    int videoBitrate = 0; // kb/s
    double videoFrameRate = 0.0;
    int audioCount = 0;
    // One entry per audio stream each; absent without audio.
    std::optional<QStringList> audioCodec;
    std::optional<QStringList> audioChannels;
    std::optional<QStringList> audioSampleRate;
    std::optional<QStringList> audioBitrate;

    // The information text in the chosen language: size, duration, the video
    // block, the audio block; each value on a line "label<tab>: value".
    static QString getVideoInfoFromMeta(const std::optional<VideoMetaInfo>& meta);
    // The information text of a file (probing it); null when it cannot be read.
    static QString getVideoInfoFromFile(const QString& path);

    QString description() const { return getVideoInfoFromMeta(*this); }
};
