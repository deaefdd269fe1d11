#pragma once
// For tests that change the test desktop's displays (files named
// *_displays_desktop_test.cpp, which run one at a time in a desktop of their
// own): the desktop's standard layout, and a guard that puts it back when the
// test ends, however it ends, so the next test starts from it.
//
// The standard layout: DUMMY0 1920x1080 at 0,0 (the primary) and DUMMY1
// 1920x1080 at 1920,0. Other sizes: `xrandr --newmode` with a modeline, then
// `--addmode DUMMY1 <name>` and `--output DUMMY1 --mode <name>`.
//
// Header-only; main thread.

#include <QProcess>
#include <QStringList>

namespace testenv {

// Runs xrandr with the arguments; true when it succeeded.
inline bool xrandr(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool restoreStandardDisplays()
{
    return xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"),
                   QStringLiteral("1920x1080"), QStringLiteral("--pos"), QStringLiteral("0x0"),
                   QStringLiteral("--primary"), QStringLiteral("--output"), QStringLiteral("DUMMY1"),
                   QStringLiteral("--mode"), QStringLiteral("1920x1080"), QStringLiteral("--pos"),
                   QStringLiteral("1920x0")});
}

class StandardDisplaysAtExit {
public:
    StandardDisplaysAtExit() = default;
    ~StandardDisplaysAtExit() { restoreStandardDisplays(); }
    StandardDisplaysAtExit(const StandardDisplaysAtExit&) = delete;
    StandardDisplaysAtExit& operator=(const StandardDisplaysAtExit&) = delete;
};

} // namespace testenv
