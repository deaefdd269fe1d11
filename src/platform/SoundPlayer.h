#pragma once
// Plays short sounds (16-bit PCM WAVE files) once through the sound server's
// default output, with the PulseAudio simple API. Playing never blocks the
// caller and never fails loudly: a file that cannot be read or a sound server
// that cannot be reached is written to the system log and nothing plays.
//
// Thread-safe: every call may come from any thread; each sound plays on a
// thread of its own, so sounds started together are mixed by the server.

#include "platform/WavFile.h"

#include <QString>

namespace platform::SoundPlayer {

// Starts playing the file and returns at once.
void playFileAsync(const QString& path);

// Plays the audio to its end (waits until the server has played it). False,
// with the reason in *error, when the sound server refuses the stream.
bool playBlocking(const WavAudio& audio, const QString& streamName, QString* error = nullptr);

} // namespace platform::SoundPlayer
