#pragma once
// What the program waits for before it ends, without the main thread ever
// waiting on it: the uploads, once cancelled, until their threads have let
// go of everything, and the keyring's queue until what it was given before
// has run (so a password saved just before Quit is saved, or its refusal
// told). A keyring gives up after 30 s, so the wait is bounded; past a limit
// beyond that the quit goes on and the log says what was still at work.
//
// Threading: main thread.

#include <functional>

namespace SharingAtQuit {

// The limit of the wait, past the keyring's own 30 s.
constexpr int kLimitMs = 40000;

// `settled` on the main queue once the uploads (cancelled by the caller)
// have ended and the keyring's queue has run what it held; `inTime` false
// when the limit ended the wait first.
void whenSettled(std::function<void(bool inTime)> settled, int limitMs = kLimitMs);

} // namespace SharingAtQuit
