#pragma once
// The monitor layout (which RandR monitors exist, their sizes and places) is
// state every desktop test shares. Tests that change it are named
// "DisplayChange..." or live in a *_displays_desktop_test.cpp file (see
// tests/CMakeLists.txt), and hold DisplayLayoutLock::forChanging() while the
// layout differs from the test desktop's own; every other desktop test
// process holds DisplayLayoutLock::forReading() for its whole run (TestMain),
// so no test sees the layout change under it.
//
// A change waits until the running readers are done, and readers that start
// meanwhile wait behind it (the gate), so a change is never starved.
//
// Header-only.

#include "support/DesktopLock.h"

#include <memory>

namespace testenv {

class DisplayLayoutLock {
public:
    static bool isChangeTest(const QString& testName) { return testName.startsWith(QLatin1String("DisplayChange")); }

    static std::unique_ptr<DisplayLayoutLock> forReading()
    {
        auto lock = std::unique_ptr<DisplayLayoutLock>(new DisplayLayoutLock);
        DesktopLock gate(QStringLiteral("displays-gate"));
        lock->m_layout = std::make_unique<DesktopLock>(QStringLiteral("displays"), DesktopLock::Mode::Shared);
        return lock;
    }

    static std::unique_ptr<DisplayLayoutLock> forChanging()
    {
        auto lock = std::unique_ptr<DisplayLayoutLock>(new DisplayLayoutLock);
        lock->m_gate = std::make_unique<DesktopLock>(QStringLiteral("displays-gate"));
        lock->m_layout = std::make_unique<DesktopLock>(QStringLiteral("displays"));
        return lock;
    }

private:
    DisplayLayoutLock() = default;
    // Released in reverse order: the layout, then the gate.
    std::unique_ptr<DesktopLock> m_gate;
    std::unique_ptr<DesktopLock> m_layout;
};

} // namespace testenv
