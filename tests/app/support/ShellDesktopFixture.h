#pragma once
// The fixture of the end-to-end tests of the real program: its settings
// (MP4, a recordings folder of the test's own), the virtual device a user
// who installed it has, the launch, the main window's record menu with the
// ready-to-record sheet, the list's context menu and the stored list.
//
// Tests using it hold the "input", "sound" and "screen" locks: they type,
// click, grab the hot keys, change the default output and show windows over
// the displays they record. One test thread.

#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "support/DesktopLock.h"
#include "support/MediaProbe.h"
#include "ShellProgram.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QThread>
#include <QTime>

#include <cmath>
#include <memory>

namespace shelltest {

inline const QString kVirtualDevice = QStringLiteral("Brindleway_AudioDevice");
inline const QString kAggregateDevice = QStringLiteral("Brindleway_AggregateDevice");

// Where the main window's controls sit (client coordinates of its 940 x 580
// layout, below its 19-pixel menu bar).
constexpr int kRecordButtonX = 50;
constexpr int kRecordButtonY = 47;
constexpr int kFirstRowY = 145;
constexpr int kRowHeight = 48;
constexpr int kRowX = 250;
// The record menu's rows in its popover window (shadow, arrow and margin above the first).
constexpr int kFirstMenuRowY = 52;
constexpr int kMenuRowHeight = 36;

// Points of the program's windows in device pixels: the places above are
// points, and xdotool clicks pixels (more than one a point on a desktop
// scaled by scripts/test-desktop.sh --scale).
inline int scaled(double points)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return static_cast<int>(std::lround(points * (screen ? screen->devicePixelRatio() : 1.0)));
}

inline QString text(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

class ShellDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unloadOwnSinks();
        AppSettings::setRecordFileCodec(QStringLiteral("MP4"));
        m_folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
        QDir().mkpath(m_folder);
        AppSettings::setRecordFolderPath(m_folder);
    }
    void TearDown() override
    {
        m_program.reset();
        unloadOwnSinks();
    }

    // The virtual device as an installed one would be, so that no
    // installation is offered.
    void provideVirtualDevice() { loadNullSink(kVirtualDevice); }

    ShellProgram& launch()
    {
        m_program = std::make_unique<ShellProgram>();
        for (const auto& [name, value] : m_environment)
            m_program->setEnvironment(name, value);
        const qint64 mark = m_program->logMark();
        EXPECT_TRUE(m_program->start());
        EXPECT_TRUE(m_program->waitForLog(QStringLiteral("recordings listed"), mark, 15000));
        EXPECT_TRUE(waitUntil([&] { return !m_program->mainWindow().isEmpty(); }, 10000));
        QThread::msleep(500);
        return *m_program;
    }

    int quitWithSignal(int signalNumber = SIGTERM) { return m_program->signalAndWait(signalNumber); }

    // Clicks in the main window until a popup opens (another test's window
    // may still cover ours for a moment); the popup's window.
    QString clickForPopup(int x, int y, int button)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QString main;
            if (!waitUntil([&] { return !(main = m_program->mainWindow()).isEmpty(); }, 5000))
                break;
            m_program->activate(main);
            m_program->click(main, scaled(x), scaled(y), button);
            const QString popup = m_program->waitForPopup(2000);
            if (!popup.isEmpty())
                return popup;
        }
        return {};
    }

    // Opens the toolbar's record menu, clicks its row (0 area, 1 full
    // screen, 2 webcam) and, for a recording, goes on from the ready-to-record sheet.
    void openRecordMenuAndChoose(int row)
    {
        const QString popover = clickForPopup(kRecordButtonX, kRecordButtonY, 1);
        ASSERT_FALSE(popover.isEmpty());
        const QStringList before = m_program->visibleWindows();
        m_program->click(popover, m_program->windowSize(popover).width() / 2,
                         scaled(kFirstMenuRowY + row * kMenuRowHeight));
        if (row != 2)
            confirmReadySheet(before);
    }

    // Opens the webcam window from the record menu and waits until it has
    // settled where the window manager put it; its X window, or empty.
    QString openWebcamWindow()
    {
        const qint64 mark = m_program->logMark();
        openRecordMenuAndChoose(2);
        if (!m_program->waitForLog(QStringLiteral("Open camera record window"), mark, 10000))
            return {};
        QString webcam;
        if (!waitUntil([&] { return !(webcam = m_program->windowNamed(text("Comm:WebCamera"))).isEmpty(); }, 5000))
            return {};
        QThread::msleep(800);
        return webcam;
    }

    // The ready-to-record sheet that comes up after `before` was taken: OK
    // (its default button).
    void confirmReadySheet(const QStringList& before)
    {
        const QString sheet = m_program->waitForNewWindow(before, 10000);
        ASSERT_FALSE(sheet.isEmpty()) << "no ready-to-record sheet";
        EXPECT_TRUE(answerWithReturn(sheet)) << "the ready-to-record sheet did not take its answer";
    }

    // Gives the window (a sheet, an alert) the keyboard, as a click on it
    // does, and once it has it presses Return (its default button) once:
    // a keyboard the program takes away from its own alert fails here
    // instead of being retried away. False when the window stays.
    bool answerWithReturn(const QString& window)
    {
        m_program->activate(window);
        if (!waitUntil([&] { return m_program->focusedWindow() == window; }, 5000)) {
            ADD_FAILURE() << "the keyboard is with " << m_program->focusedWindow().toStdString() << ", not with "
                          << window.toStdString();
            return false;
        }
        m_program->keys({QStringLiteral("Return")});
        if (waitUntil([&] { return !m_program->visibleWindows().contains(window); }, 5000))
            return true;
        ADD_FAILURE() << "Return left " << window.toStdString() << " open; the keyboard is with "
                      << m_program->focusedWindow().toStdString() << " (the main window is "
                      << m_program->mainWindow().toStdString() << ")";
        return false;
    }

    // Right-clicks a row of the list and picks the context-menu item `downs` rows down.
    void listCommand(int row, int downs)
    {
        ASSERT_FALSE(clickForPopup(kRowX, kFirstRowY + row * kRowHeight, 3).isEmpty());
        QStringList keys;
        for (int i = 0; i < downs; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        m_program->keys(keys);
    }

    // Renames the list's first recording to `name` through its context
    // menu's Rename window, typed as a user does.
    void renameFirstRecordingTo(const QString& name)
    {
        listCommand(0, 4);
        const QString renameWindow = m_program->waitForDialog(5000);
        ASSERT_FALSE(renameWindow.isEmpty());
        m_program->activate(renameWindow);
        m_program->keys({QStringLiteral("ctrl+a")});
        m_program->type(name);
        m_program->keys({QStringLiteral("Return")});
    }

    // Waits until the stored list holds `count` recordings whose files exist.
    QList<StoredEntry> waitForRecordings(int count, int timeoutMs = 30000)
    {
        QList<StoredEntry> found;
        waitUntil(
            [&] {
                found.clear();
                for (const StoredEntry& entry : storedRecordings())
                    if (QFileInfo(entry.path).isFile() && entry.duration != QLatin1String("--"))
                        found.append(entry);
                return found.size() >= count;
            },
            timeoutMs);
        return found;
    }

    static void expectPlayableRecording(const StoredEntry& entry, double minSeconds, double maxSeconds)
    {
        const mediaprobe::ProbeResult probe = mediaprobe::probe(entry.path);
        ASSERT_TRUE(probe.ok) << entry.path.toStdString() << ": " << probe.error.toStdString();
        const auto video = probe.streamsOfType(QStringLiteral("video"));
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(video.first().codecName, QStringLiteral("h264"));
        EXPECT_GE(probe.duration, minSeconds) << entry.path.toStdString();
        EXPECT_LE(probe.duration, maxSeconds) << entry.path.toStdString();
        // The list shows the whole seconds the coordinator reported: never more
        // than the file plays for.
        const QTime shown = QTime::fromString(entry.duration, QStringLiteral("HH:mm:ss"));
        ASSERT_TRUE(shown.isValid()) << entry.duration.toStdString();
        EXPECT_LE(shown.msecsSinceStartOfDay() / 1000.0, probe.duration + 1.0);
        EXPECT_FALSE(entry.size.isEmpty());
        EXPECT_NE(entry.size, QStringLiteral("--"));
    }

    testenv::DesktopLock m_input{QStringLiteral("input")};
    testenv::DesktopLock m_sound{QStringLiteral("sound")};
    // The program's windows show over the first display, and it records whole displays.
    testenv::DesktopLock m_screen{QStringLiteral("screen")};
    std::unique_ptr<ShellProgram> m_program;
    QList<std::pair<QString, QString>> m_environment;
    QString m_folder;
};

} // namespace shelltest
