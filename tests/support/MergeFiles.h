#pragma once
// Recordings and microphone tracks for the merge tests, made by the ffmpeg
// program, and what ffprobe and the decoder find in them.
//
// Thread-safe: no state of its own.

#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace mergefiles {

inline constexpr double kVideoSeconds = 4.0;

// A 320x240 H.264 recording of kVideoSeconds, with a 440 Hz tone in stereo
// AAC at 48000 Hz when `withAudio`. The tones have ffmpeg's sine amplitude
// of 1/8, times `gain`.
void makeRecording(const QString& path, bool withAudio, bool withVideo = true, double gain = 1.0);
// A microphone track: a 1000 Hz tone in stereo AAC at 44100 Hz.
void makeTrack(const QString& path, double seconds, double gain = 1.0);

QByteArray sha256(const QString& path);

struct Probe {
    int videoStreams = 0;
    int audioStreams = 0;
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
    double videoDuration = 0;
    double audioDuration = 0;
    double formatDuration = 0;
};

Probe probe(const QString& path);

// The file's audio at its own rate and channel count.
mediaprobe::Samples decoded(const QString& path);

// Amplitude of one frequency in the first channel over [from, from + 0.5 s);
// -1 when the audio ends before.
double toneAmplitude(const mediaprobe::Samples& samples, double frequency, double from);

// The folder's entries, hidden ones too, by name.
QStringList entries(const QString& folder);

// Each test's own folder, with the paths of its recording and its track.
class MergeFolder : public testing::Test {
protected:
    void SetUp() override;

    QTemporaryDir m_folder{testenv::home() + "/Movies-XXXXXX"};
    QString m_recording;
    QString m_track;
};

} // namespace mergefiles
