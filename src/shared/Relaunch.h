#pragma once
// Starting the program again once this instance has gone.
// Main thread only (it asks the application to quit).

#include <QString>

class Relaunch {
public:
    Relaunch() = delete;

    // Starts a detached /bin/sh that waits the given number of seconds and
    // then runs this program's executable again, then asks the application
    // to quit. The quit is asked for even when the shell could not start.
    // False when the shell could not be started.
    static bool relaunchAfterDelay(float seconds);
    // The same for a given executable (tests relaunch a stub program).
    static bool relaunchAfterDelay(float seconds, const QString& executablePath);

    // Only the start of the delayed shell, without the quit.
    static bool startDelayedLaunch(float seconds, const QString& executablePath);
};
