#pragma once
// Keeping the machine awake, and two small system values.
//
// While keep-awake is enabled the program holds a logind "sleep" inhibitor,
// so neither a recording nor a scheduled recording waiting for its time is
// cut short by the machine going to sleep. A 30-second timer (first firing at
// once) resets the X screen saver, but only while a recording runs, so that
// the screen still locks when nobody records; the desktop's screen-saver
// inhibitor is held for the same span where the desktop offers one.
//
// setAllowKeepSystemWakeEnable and the timer: main thread only.
// setRecordingActive, releaseSleepInhibitor and the queries: thread-safe.

#include <QDateTime>
#include <QtGlobal>

class ToolSystem {
public:
    ToolSystem() = delete;

    // Yes creates the timer (once) and asks for the sleep inhibitor in the
    // background, returning at once; no removes both (nothing when absent).
    static void setAllowKeepSystemWakeEnable(bool enable);
    static bool isKeepSystemWakeEnabled();

    // Set by the recording coordinator when a recording starts and ends.
    static void setRecordingActive(bool active);
    static bool isRecordingActive();

    // Lets go of the sleep inhibitor (our own sleep request must not be
    // blocked by it). The timer keeps running.
    static void releaseSleepInhibitor();
    static bool holdsSleepInhibitor();

    // How many times the keep-awake timer has fired in this process.
    static quint64 keepAwakeTickCount();

    // Stores the whole part of the value under "NSInitialToolTipDelay" in the
    // program's settings.
    static void setSystemDefaultTooltipsShowTimeInterval(double interval);

    // The date moved by the local time zone's offset from UTC at that date.
    static QDateTime getNowDateFromatAnyDate(const QDateTime& date);
};
