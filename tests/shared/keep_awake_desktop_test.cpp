// The keep-awake timer against the test desktop's X server: it resets the
// screen saver's idle time while a recording runs, and only then.
#include "shared/ToolSystem.h"

#include "platform/ScreenSaver.h"
#include "support/DesktopLock.h"
#include "support/PrivateSystemBus.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

// The MIT-SCREEN-SAVER extension's idle time, read through libXss.
struct IdleReader {
    struct Info {
        Window window;
        int state;
        int kind;
        unsigned long tilOrSince;
        unsigned long idle;
        unsigned long eventMask;
    };
    using Alloc = Info* (*)();
    using Query = int (*)(Display*, Drawable, Info*);

    // libXss stays loaded: it hooks itself into the display's close.
    IdleReader()
    {
        library = dlopen("libXss.so.1", RTLD_NOW);
        if (library) {
            alloc = reinterpret_cast<Alloc>(dlsym(library, "XScreenSaverAllocInfo"));
            query = reinterpret_cast<Query>(dlsym(library, "XScreenSaverQueryInfo"));
        }
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        display = x11 ? x11->display() : nullptr;
    }
    bool usable() const { return alloc && query && display; }
    // Milliseconds since the last input (or reset).
    unsigned long idleMs() const
    {
        Info* info = alloc();
        query(display, DefaultRootWindow(display), info);
        const unsigned long idle = info->idle;
        XFree(info);
        return idle;
    }

    void* library = nullptr;
    Alloc alloc = nullptr;
    Query query = nullptr;
    Display* display = nullptr;
};

void noSystemBus() { qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-bus"); }

// Lets the desktop go idle, enables keep-awake (with or without a recording
// running) and waits for one tick; answers the idle time before and after it.
void idleAroundOneTick(bool recording, unsigned long* before, unsigned long* after)
{
    noSystemBus();
    // Other tests' synthetic input resets the shared idle time.
    testenv::DesktopLock inputLock(QStringLiteral("input"));
    IdleReader idle;
    ASSERT_TRUE(idle.usable()) << "libXss (package libxss1) or the X display is not available";
    ASSERT_TRUE(testsupport::waitUntil([&] { return idle.idleMs() >= 1500; }));
    *before = idle.idleMs();

    ToolSystem::setRecordingActive(recording);
    ToolSystem::setAllowKeepSystemWakeEnable(true);
    ASSERT_TRUE(testsupport::waitUntil([] { return ToolSystem::keepAwakeTickCount() >= 1; }));
    *after = idle.idleMs();
    ToolSystem::setAllowKeepSystemWakeEnable(false);
    ToolSystem::setRecordingActive(false);
}

} // namespace

TEST(KeepAwakeDesktop, ATickDuringARecordingResetsTheIdleTime)
{
    unsigned long before = 0, after = 0;
    ASSERT_NO_FATAL_FAILURE(idleAroundOneTick(true, &before, &after));
    EXPECT_LT(after, before);
}

TEST(KeepAwakeDesktop, WithoutARecordingTheScreenSaverIsLeftAlone)
{
    unsigned long before = 0, after = 0;
    ASSERT_NO_FATAL_FAILURE(idleAroundOneTick(false, &before, &after));
    EXPECT_GE(after, before);
}
