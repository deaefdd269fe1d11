// Start-up shared by every test program. Each test runs in a process of its
// own (support/ProcessPerTest.h), so the private folders made here are fresh
// for every test. Nothing reaches the user's own desktop: unit tests get no
// display, no session bus and no sound server; desktop tests run only inside
// the test desktop, on its own display, bus and servers.
#include <gtest/gtest.h>

#include "platform/DispatchQueue.h"
#include "support/DesktopLock.h"
#include "support/DisplayLayoutLock.h"
#include "support/ProcessPerTest.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#ifndef REELWRIGHT_TEST_KIND
#define REELWRIGHT_TEST_KIND "unit"
#endif

namespace {

bool onlyListing(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

void setPath(const char* name, const QString& path)
{
    QDir().mkpath(path);
    qputenv(name, path.toUtf8());
}

// HOME and the XDG folders inside it.
void useHome(const QString& home)
{
    setPath("HOME", home);
    setPath("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    setPath("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    setPath("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
}

// A desktop test runs in the test desktop only: on its X server and its
// private session bus (scripts/test-desktop.sh), never on the user's.
bool insideTestDesktop()
{
    const QString session = qEnvironmentVariable("REELWRIGHT_TEST_DESKTOP_SESSION");
    if (qEnvironmentVariable("REELWRIGHT_TEST_DESKTOP") != QLatin1String("1") || session.isEmpty()
        || !QFileInfo(session).isDir())
        return false;
    const QString ownBus = QStringLiteral("unix:path=") + session + QLatin1Char('/');
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(ownBus);
}

// A unit test needs no desktop: none of the user's (or the test desktop's)
// display, session bus, sound servers or runtime folder reaches it.
void leaveTheDesktopOut(const QString& home)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "PIPEWIRE_REMOTE"})
        qunsetenv(name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-session-bus");
    qputenv("PULSE_SERVER", "unix:/nonexistent/reelwright-test-pulse");
    setPath("XDG_RUNTIME_DIR", home + QStringLiteral("/.runtime"));
    QFile::setPermissions(home + QStringLiteral("/.runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PIPEWIRE_RUNTIME_DIR", (home + QStringLiteral("/.runtime")).toLocal8Bit());
}

// Desktop tests run in parallel on one desktop, where a window that comes up
// takes the keyboard focus from whatever another test is typing into, or
// covers what it clicks. A test holds the "input" lock while its windows show.
class WindowsWithoutInputLock : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow() && widget->windowType() != Qt::ToolTip
                && !testenv::DesktopLock::isHeld(QStringLiteral("input")))
                ADD_FAILURE() << "a window (" << widget->metaObject()->className() << " \""
                              << widget->windowTitle().toStdString()
                              << "\") came up without the \"input\" desktop lock: hold it while the window shows "
                                 "(shared when the test sends no input)";
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Checked before InitGoogleTest, which removes the flags it knows from argv.
    const bool listing = onlyListing(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

    const bool desktop = std::strcmp(REELWRIGHT_TEST_KIND, "desktop") == 0;
    if (desktop && !insideTestDesktop()) {
        std::fprintf(stderr, "desktop tests run inside the test desktop: scripts/test-desktop.sh run <command>\n");
        return 2;
    }
    if (const std::optional<int> status = testenv::runEachTestInItsOwnProcess(argc, argv))
        return *status;
    qputenv("REELWRIGHT_TEST_KIND", REELWRIGHT_TEST_KIND);

    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/reelwright-test-XXXXXX"));
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a private home folder\n");
        return 2;
    }
    useHome(home.path());
    if (!desktop)
        leaveTheDesktopOut(home.path());
    qputenv("REELWRIGHT_RESOURCES", REELWRIGHT_SOURCE_DIR "/resources");
    // No test may reach the machine's system bus (logind could really suspend
    // it); tests that need one start a private bus and point this at it.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/reelwright-test-system-bus");

    // The monitor layout holds still for this process unless the test is
    // one that changes it (those take the lock themselves).
    std::unique_ptr<testenv::DisplayLayoutLock> layout;
    const QString filter = QString::fromStdString(testing::GTEST_FLAG(filter));
#ifdef REELWRIGHT_TEST_CHANGES_DISPLAYS
    const bool changesDisplays = true; // a *_displays_desktop_test.cpp program
#else
    const bool changesDisplays = testenv::DisplayLayoutLock::isChangeTest(filter);
#endif
    if (desktop && !changesDisplays)
        layout = testenv::DisplayLayoutLock::forReading();

    QApplication app(argc, argv);
    WindowsWithoutInputLock windowsWithoutInputLock;
    if (desktop)
        app.installEventFilter(&windowsWithoutInputLock);
    const int result = RUN_ALL_TESTS();
    // Releases handed to the pool (a recorder's last reference dropped on its
    // own queue) finish before the application and static state go.
    platform::GlobalQueue::waitUntilIdle(10000);
    return result;
}
