#pragma once
// A small reader for RIFF/WAVE files holding 16-bit PCM, the only kind the
// program's own sounds use. Anything else is refused with a reason.
//
// Thread-safe: no shared state.

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    QByteArray samples; // signed 16-bit little-endian, channels interleaved, whole frames only

    qint64 frameCount() const { return channels > 0 ? samples.size() / (2 * channels) : 0; }
};

namespace WavFile {

// Parses the bytes of a file; nothing (and the reason in *why) when they are
// not a 16-bit PCM WAVE.
std::optional<WavAudio> parse(const QByteArray& bytes, QString* why = nullptr);

// Reads and parses a file; refuses files above 64 MiB.
std::optional<WavAudio> read(const QString& path, QString* why = nullptr);

} // namespace WavFile
} // namespace platform
