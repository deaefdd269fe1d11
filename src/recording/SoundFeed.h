#pragma once
// Sound one recorder hands to another while it records: the screen
// recorder's live mix hands what it could not mix in to the microphone
// recorder, whose track is merged in after the stop.
//
// Threading: take and end may be called from any thread (each queues the
// work onto the receiving recorder's own queue); end once, after the last
// take.

#include "platform/media/SampleBuffer.h"

#include <functional>

struct SoundFeed {
    std::function<void(const platform::SampleBuffer& buffer)> take;
    std::function<void()> end;

    explicit operator bool() const { return bool(take); }
};
