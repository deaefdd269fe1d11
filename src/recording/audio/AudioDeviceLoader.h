#pragma once
// "Installing the driver": the virtual audio device is a null sink of the
// sound server. Installation loads it into the running server (only when it
// is not there yet) and keeps it in the user's own server configuration, so
// that the server makes it again at every start (VirtualDeviceConfiguration.h).
// No root, no kernel code, no script; a second installation changes nothing.
//
// Threading: runs on the caller's thread and blocks it for a few bounded
// sound-server requests and one small file write.

#include "platform/Error.h"

class AudioDeviceLoader {
public:
    // True when the virtual device is in the running server and in the
    // configuration afterwards.
    bool loadAudioDeviceWithSH(platform::Error* error = nullptr);
    // Does nothing.
    void loadSoundFlower();
};
