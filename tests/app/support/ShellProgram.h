#pragma once
// The real program (build/reelwright) on the test desktop, driven as a user
// drives it: started with the test's private settings folders, its windows
// found with xdotool, clicked and typed into, its log and stored list read
// back, stopped by Quit or a signal. A stub "xdg-open" first in PATH records
// what the program asks the desktop to open, instead of starting a player.
//
// Not thread-safe: one test thread drives it. Tests using it hold the
// "input", "sound" and "screen" desktop locks.

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace shelltest {

// Runs a program and gives its standard output (trimmed); empty on failure.
QString run(const QString& program, const QStringList& arguments, int timeoutMs = 20000);
QString defaultSink();
QStringList sinkNames();
// Loads a null sink of that name (described by its name); its module id.
QString loadNullSink(const QString& name);
// Unloads every null sink of ours ("Brindleway_...").
void unloadOwnSinks();
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
// The program's log file's length now (it shares the test's cache folder).
qint64 logLength();

class ShellProgram {
public:
    ShellProgram();
    ~ShellProgram(); // kills the program if it still runs

    void setEnvironment(const QString& name, const QString& value);
    bool start();
    qint64 pid() const;
    bool isRunning() const;
    // Sends a signal and waits for the end (and for the X server to let go
    // of its windows and key grabs); the exit code, or -1 when it did not end.
    int signalAndWait(int signalNumber, int timeoutMs = 60000);
    int waitForExit(int timeoutMs = 60000);

    // The log file's length now, for waiting on lines written after it.
    qint64 logMark() const;
    QString logSince(qint64 mark) const;
    bool waitForLog(const QString& text, qint64 since, int timeoutMs);
    // Waits until the recording started after `since` runs: its file (the
    // log's "OutputFilePath") holds its first fragment, about a second of
    // pictures. "Will start record" is written before the sound is routed and
    // the recorder starts, which may take a while on a busy machine.
    bool waitForRecordingToRun(qint64 since, int timeoutMs = 20000);

    // Visible windows of the program (xdotool ids), and the main window among them.
    QStringList visibleWindows() const;
    QString mainWindow() const;
    QString windowNamed(const QString& title) const;
    // The size of a window's client area.
    QSize windowSize(const QString& window) const;
    void click(const QString& window, int x, int y, int button = 1) const;
    // A click at a place of the screen (root pixels).
    void clickAt(const QPoint& point) const;
    void keys(const QStringList& keys) const;
    void type(const QString& text) const;
    void activate(const QString& window) const;
    // The window that has the keyboard (an xdotool id, whoever's it is).
    QString focusedWindow() const;
    // The newest visible window that is neither the main window nor the tray
    // icon nor a popup: a sheet, a dialog or an alert.
    QString waitForDialog(int timeoutMs) const;
    // The newest visible popup (a menu, a popover): a window the window
    // manager does not manage. A popup that closes stays visible for a moment,
    // so dialogs are never looked for among popups and the other way round.
    QString waitForPopup(int timeoutMs) const;
    // A visible window of the program that is not among `before` (and not the
    // tray icon nor a popup).
    QString waitForNewWindow(const QStringList& before, int timeoutMs) const;
    bool isPopup(const QString& window) const;
    // The window's frame origin and client size, in root pixels.
    QRect windowGeometry(const QString& window) const;

    // What the stub "xdg-open" was asked to open, one line per call.
    QStringList openedUrls() const;
    // From now on the stub answers as xdg-open does when no application
    // opens the file (exit 3), or opens everything again.
    void setOpenerFails(bool fails);

private:
    // Once it ended: until the X server has let go of its windows and grabs.
    void waitUntilGoneFromDisplay() const;

    QTemporaryDir m_bin;
    std::unique_ptr<QProcess> m_process;
    qint64 m_pid = 0; // QProcess forgets it once the program ended
    QProcessEnvironment m_environment;
};

// The stored list of recordings as file path -> (duration text, size text).
struct StoredEntry {
    QString path;
    QString duration;
    QString size;
};
QList<StoredEntry> storedRecordings();

} // namespace shelltest
