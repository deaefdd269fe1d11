#pragma once
// Transparent huge pages for this process and for the programs it starts.
//
// x264 asks the kernel for huge pages for its pictures, and a kernel that
// compacts memory for such requests stalls the first pictures of a large
// recording on it, so the encoder turns huge pages off for this process
// (declineForThisProcess). The kernel's switch belongs to the process's
// memory, and every program the process starts inherits it; those programs
// (ffmpeg for a conversion, the player, the browser, a script) must get huge
// pages as the system gives them. Qt starts a child in this process's
// memory until the child runs its program, so a child cannot turn the
// switch back for itself alone: each start happens under a ChildStart,
// which turns the switch back while it lives (x264's threads may get a huge
// page in that moment; nothing else changes).
//
// Threading: any thread; one mutex guards the switch and the count of
// starts under way.

namespace platform::HugePages {

// Turns huge pages off for this process from now on (not for the programs
// it starts).
void declineForThisProcess();
// Whether the kernel's switch says no huge pages now.
bool declinedNow();

// While one lives, programs started inherit huge pages as the system gives
// them. Hold it from before the start until the program runs (QProcess's
// start with waitForStarted, startDetached, QDesktopServices::openUrl).
class ChildStart {
public:
    ChildStart();
    ~ChildStart();
    ChildStart(const ChildStart&) = delete;
    ChildStart& operator=(const ChildStart&) = delete;
};

} // namespace platform::HugePages
