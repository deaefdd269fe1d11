#pragma once
// Desktop tests run in parallel against one test desktop. A test that depends
// on state every window shares (the keyboard focus, the pointer, the default
// sound devices...) holds the DesktopLock named for it while it depends on it, so
// that such tests take turns. The locks live in the folder the test desktop
// exports as REELWRIGHT_TEST_DESKTOP_LOCKS; outside it a lock does nothing.
//
// Names in use:
//   "input"  keyboard focus, pointer, synthetic key and mouse input (xdotool,
//            XTEST), the X idle time they reset, the global hot keys (key
//            grabs: the real program holds the default ones) and the windows
//            that come up;
//   "sound"  the sound server's default devices and modules, and the
//            volume and mute of "Mic" (tests that hear its tone);
//   "screen" what the displays show: tests that check recorded or grabbed
//            pixels of a known picture, and tests that cover a whole display
//            (the region overlay);
//   "file-manager"  the org.freedesktop.FileManager1 name on the session bus;
//   "displays", "displays-gate"  the monitor layout (DisplayLayoutLock.h).
//
// A lock is exclusive, or shared with other shared holders of the same name.
// A window that comes up takes the focus or covers what another test clicks:
// a test holds "input" while its windows show, shared when it sends no input
// itself. TestMain fails a desktop test that shows a window without it.
// This process's global hot keys are grabbed only while it holds "input":
// before the lock goes the grabs are let go of (and the X server has done
// so), and they come back when the lock is taken again, so the next test
// never finds a key still held by this one.
//
// A test that needs several takes them in the order "input", "sound",
// "screen": one that held "sound" and waited for "input" while another held
// "input" and waited for "sound" waited for ever. A lock taken out of that
// order ends the test at once, whether or not another test is in the way.
//
// Header-only. Not re-entrant: taking the same name twice at once, even in one
// process, waits for ever. isHeld() is for the test thread.

#include "platform/HotKeyRegistrar.h"
#include "platform/X11Connection.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testenv {

class DesktopLock {
public:
    enum class Mode { Exclusive, Shared };

    explicit DesktopLock(const QString& name, Mode mode = Mode::Exclusive)
    {
        const QString folder = qEnvironmentVariable("REELWRIGHT_TEST_DESKTOP_LOCKS");
        if (folder.isEmpty())
            return;
        for (const QString& other : held())
            if (rank(other) > rank(name) && rank(name) >= 0) {
                std::fprintf(stderr, "the desktop lock \"%s\" is taken while \"%s\" is held: take them in the order %s\n",
                             name.toLocal8Bit().constData(), other.toLocal8Bit().constData(),
                             kOrder.join(QStringLiteral(", ")).toLocal8Bit().constData());
                std::abort();
            }
        QDir().mkpath(folder);
        const QByteArray path = QDir(folder).filePath(name + QStringLiteral(".lock")).toLocal8Bit();
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QElapsedTimer waited;
        waited.start();
        if (m_fd >= 0)
            while (::flock(m_fd, mode == Mode::Shared ? LOCK_SH : LOCK_EX) != 0 && errno == EINTR) {
            }
        // A test's time as ctest reports it includes this wait: said, so that
        // a test that only queued behind others is not taken for a slow one.
        if (waited.elapsed() >= 1000)
            std::fprintf(stderr, "waited %.1f s for the desktop lock \"%s\"\n", waited.elapsed() / 1000.0,
                         name.toLocal8Bit().constData());
        m_name = name;
        held().append(name);
        if (name == kInput && held().count(kInput) == 1 && hotKeysLetGo()) {
            hotKeysLetGo() = false;
            platform::HotKeyRegistrar::resumeGrabs();
        }
    }
    ~DesktopLock()
    {
        if (m_name == kInput && held().count(kInput) == 1) {
            platform::HotKeyRegistrar::pauseGrabs();
            hotKeysLetGo() = true;
            // A round trip: the server has handled the ungrabs before the lock goes.
            if (xcb_connection_t* connection = platform::X11Connection::qtConnection())
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
        if (!m_name.isEmpty())
            held().removeOne(m_name);
    }
    DesktopLock(const DesktopLock&) = delete;
    DesktopLock& operator=(const DesktopLock&) = delete;

    // True while this process holds the lock of that name, in either mode.
    static bool isHeld(const QString& name) { return held().contains(name); }

private:
    static inline const QString kInput = QStringLiteral("input");
    static inline const QStringList kOrder{kInput, QStringLiteral("sound"), QStringLiteral("screen")};

    // Where a name stands in kOrder; -1 for a lock of no fixed place.
    static qsizetype rank(const QString& name) { return kOrder.indexOf(name); }

    static QStringList& held()
    {
        static QStringList names;
        return names;
    }
    // True while the hot keys' grabs are paused because "input" was let go of.
    static bool& hotKeysLetGo()
    {
        static bool letGo = false;
        return letGo;
    }
    int m_fd = -1;
    QString m_name; // empty outside the test desktop
};

} // namespace testenv
