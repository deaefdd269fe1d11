#pragma once
// Keeps the virtual audio device in the user's sound-server configuration, so
// that the server creates it again at every start. Nothing here needs root:
// only the user's own configuration files are written, each atomically, and
// a second run changes nothing.
//
//   PulseAudio: a block between two marker lines in the user's default.pa
//               (which first includes the system's default.pa when we create it).
//   PipeWire's pulse server: a drop-in file with one pulse.cmd entry.
//
// Thread-safe: no shared state; two processes writing at once each write a
// whole file.

#include "platform/Error.h"

#include <QString>

namespace VirtualDeviceConfiguration {

// The null sink that is the virtual device.
QString moduleName();      // "module-null-sink"
QString moduleArguments(); // "sink_name=Brindleway_AudioDevice sink_properties=device.description=Brindleway_AudioDevice"

// The block's marker lines and the system file a new default.pa includes.
QString blockBeginMarker();
QString blockEndMarker();
QString systemScriptPath(); // "/etc/pulse/default.pa"

// Where PulseAudio reads the user's startup script: $PULSE_CONFIG_PATH when
// set, else ~/.pulse/default.pa when that exists, else ~/.config/pulse/default.pa
// (PulseAudio reads its scripts under $HOME, whatever XDG_CONFIG_HOME says;
// only its own state, the cookie and the device databases, goes there).
QString pulseAudioScriptPath();
// PipeWire's pulse-server drop-in: $XDG_CONFIG_HOME (else ~/.config)
// /pipewire/pipewire-pulse.conf.d/brindleway-audio-device.conf
QString pipeWireDropInPath();

// The text of a default.pa with our block: an existing text keeps everything
// outside the block and gets the block replaced in place or appended; a file
// that does not exist yet (null text) starts with the system include.
QString scriptWithBlock(const QString& existing);
// The whole drop-in file's text.
QString pipeWireDropInText();

// Writes the file when its content would change; true when it holds our
// configuration afterwards. `changed` (optional) tells whether it was written.
bool persistForPulseAudio(bool* changed = nullptr, platform::Error* error = nullptr);
bool persistForPipeWire(bool* changed = nullptr, platform::Error* error = nullptr);

} // namespace VirtualDeviceConfiguration
