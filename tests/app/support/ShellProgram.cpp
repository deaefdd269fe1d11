#include "ShellProgram.h"

#include "platform/SystemLog.h"
#include "platform/X11Connection.h"

#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/RecordedVideoInfo.h"
#include "support/WindowSearch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QThread>

#include <csignal>
#include <cstdlib>

namespace shelltest {

// Gives the trimmed standard output, so a window id can be compared as it is. The exit code is not
// looked at: a tool that fails without output, one that cannot start and one that runs out of time
// all give an empty string.
QString run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString defaultSink()
{
    return run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
}

QStringList sinkNames()
{
    QStringList names;
    for (const QString& line : run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                              QStringLiteral("sinks")})
                                   .split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // The second tab-separated field is the sink's name. Empty output still splits into one
        // empty line, which this check drops.
        if (fields.size() > 1)
            names << fields.at(1);
    }
    return names;
}

// The result is the module's index as pactl prints it, or empty when loading failed.
QString loadNullSink(const QString& name)
{
    return run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=") + name,
                                         QStringLiteral("sink_properties=device.description=") + name});
}

void unloadOwnSinks()
{
    // Loopbacks first: they feed the null sinks.
    for (const QString& kind : {QStringLiteral("module-loopback"), QStringLiteral("module-null-sink")}) {
        // The modules are listed again for the second kind, so the indexes used then are those
        // still loaded after the loopbacks went.
        for (const QString& line : run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                                  QStringLiteral("modules")})
                                       .split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            // Fields are index, module name and arguments. The prefix in the arguments, as in
            // sink_name=Brindleway_AudioDevice, keeps modules that belong to others loaded.
            if (fields.size() > 2 && fields.at(1) == kind && fields.at(2).contains(QStringLiteral("Brindleway_")))
                run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), fields.at(0)});
        }
    }
    // Tests change the default output, and unloading a default sink leaves the choice to the sound
    // server, so it is set back by name.
    run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), QStringLiteral("Speakers")});
}

// The condition is tested before the clock, so it runs at least once even with a timeout of 0. A
// slow condition can overrun the limit, since the time is checked just between calls. No Qt events
// are handled here: windows of the test process do not repaint meanwhile.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// --- The program ----------------------------------------------------------------------

ShellProgram::ShellProgram()
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    // The script appends its first argument to a log beside itself. Since "$0" is the script's own
    // path, setOpenerFails and openedUrls reach the same files through m_bin.
    const QString stub = QDir(m_bin.path()).filePath(QStringLiteral("xdg-open"));
    QFile file(stub);
    file.open(QIODevice::WriteOnly);
    // Like xdg-open with no application for the file's type while "$0.fails" exists.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\n"
               "if [ -e \"$0.fails\" ]; then echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3; fi\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Placed in front, so a lookup of xdg-open meets the script before the system's own; the rest
    // of PATH stays usable.
    m_environment.insert(QStringLiteral("PATH"), m_bin.path() + QLatin1Char(':') + m_environment.value(QStringLiteral("PATH")));
}

ShellProgram::~ShellProgram()
{
    if (isRunning()) {
        m_process->kill();
        // The process must be seen as ended here, because waitUntilGoneFromDisplay returns at once
        // while it still runs.
        m_process->waitForFinished(5000);
    }
    waitUntilGoneFromDisplay();
}

void ShellProgram::waitUntilGoneFromDisplay() const
{
    // The X server lets go of a client's windows and key grabs together, once
    // it has seen the connection close; only then may the next test grab the
    // same keys.
    if (!m_process || isRunning())
        return;
    // m_pid is the id saved by start; QProcess itself reports 0 once the process has ended. The
    // search has no visibility filter, so hidden windows count too.
    const QString id = QString::number(m_pid);
    if (!waitUntil([&] { return testenv::searchWindows({QStringLiteral("--pid"), id}).isEmpty(); }, 10000))
        ADD_FAILURE() << "the program's windows (and its key grabs) stayed on the display after its end";
}

void ShellProgram::setEnvironment(const QString& name, const QString& value)
{
    // Reaches the program with the next start, which hands the whole environment to the process.
    m_environment.insert(name, value);
}

bool ShellProgram::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    // The program's output goes straight to that of the test, so no pipe has to be drained.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(QStringLiteral(REELWRIGHT_BINARY_DIR "/reelwright"), {});
    const bool started = m_process->waitForStarted(10000);
    m_pid = m_process->processId();
    return started;
}

qint64 ShellProgram::pid() const
{
    return m_process ? m_process->processId() : 0;
}

bool ShellProgram::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// Gives the exit code after a normal end, and -1 when there was no process, when the wait failed
// or when the program crashed.
int ShellProgram::waitForExit(int timeoutMs)
{
    if (!m_process)
        return -1;
    if (!m_process->waitForFinished(timeoutMs))
        return -1;
    waitUntilGoneFromDisplay();
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

int ShellProgram::signalAndWait(int signalNumber, int timeoutMs)
{
    if (!isRunning())
        return -1;
    ::kill(static_cast<pid_t>(pid()), signalNumber);
    return waitForExit(timeoutMs);
}

qint64 logLength()
{
    return QFileInfo(CommLog::LogFile()).size();
}

// A byte offset into the log. It is taken before the action whose lines are awaited; taken
// afterwards, it could already lie behind them.
qint64 ShellProgram::logMark() const
{
    return logLength();
}

QString ShellProgram::logSince(qint64 mark) const
{
    QFile file(CommLog::LogFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Capped at the file's length: with a mark of 800 and a log of 500 bytes, reading starts at
    // 500 and gives nothing.
    file.seek(std::min(mark, file.size()));
    return QString::fromUtf8(file.readAll());
}

bool ShellProgram::waitForLog(const QString& text, qint64 since, int timeoutMs)
{
    // As the log writes it: control characters escaped, the lines after the
    // first indented.
    const QString written = platform::logEntryText(text);
    return waitUntil([&] { return logSince(since).contains(written); }, timeoutMs);
}

// The first output path logged after the mark names the file. It counts as running once "moof",
// the box that opens a fragment in a fragmented MP4, is within the first 65536 bytes, so media has
// been written and not just the header.
bool ShellProgram::waitForRecordingToRun(qint64 since, int timeoutMs)
{
    static const QRegularExpression output(QStringLiteral("OutputFilePath : ([^\n]+)"));
    return waitUntil(
        [&] {
            const QRegularExpressionMatch match = output.match(logSince(since));
            if (!match.hasMatch())
                return false;
            // The fragments follow the file's header, which is far smaller than this.
            QFile file(match.captured(1).trimmed());
            return file.open(QIODevice::ReadOnly) && file.read(1 << 16).contains("moof");
        },
        timeoutMs);
}

QStringList ShellProgram::visibleWindows() const
{
    // With --all a window has to meet the conditions together: visible and owned by this process.
    return testenv::searchWindows(
        {QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid())});
}

QRect ShellProgram::windowGeometry(const QString& window) const
{
    const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    // moveLeft and moveTop keep the size, and setWidth and setHeight keep the corner, so the order
    // of the lines does not matter. A window that has closed gives no lines and leaves a null
    // rectangle of size 0 x 0.
    QRect geometry;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QStringLiteral("X=")))
            geometry.moveLeft(value.toInt());
        else if (line.startsWith(QStringLiteral("Y=")))
            geometry.moveTop(value.toInt());
        else if (line.startsWith(QStringLiteral("WIDTH=")))
            geometry.setWidth(value.toInt());
        else if (line.startsWith(QStringLiteral("HEIGHT=")))
            geometry.setHeight(value.toInt());
    }
    return geometry;
}

QSize ShellProgram::windowSize(const QString& window) const
{
    return windowGeometry(window).size();
}

// Other windows can carry the application's name as well, so the largest one by area wins. Below
// 400 * 300 = 120000 square pixels the answer is empty; the 940 x 580 layout has 545200.
QString ShellProgram::mainWindow() const
{
    QString best;
    int bestArea = 0;
    for (const QString& window : visibleWindows()) {
        if (run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}) != AppSettings::AppName())
            continue;
        const QSize size = windowSize(window);
        if (size.width() * size.height() > bestArea) {
            bestArea = size.width() * size.height();
            best = window;
        }
    }
    return bestArea >= 400 * 300 ? best : QString();
}

QString ShellProgram::windowNamed(const QString& title) const
{
    for (const QString& window : visibleWindows())
        if (run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}) == title)
            return window;
    return {};
}

// The position counts from the window's own corner, in device pixels. The button press goes to
// whatever lies under the pointer, so a covered window has to be raised with activate first. The
// pause gives the program time to react.
void ShellProgram::click(const QString& window, int x, int y, int button) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                                    QString::number(y), QStringLiteral("click"), QString::number(button)});
    QThread::msleep(400);
}

void ShellProgram::clickAt(const QPoint& point) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(400);
}

// Keys go to the window that has the keyboard, not to a given one, so callers activate theirs
// first. The pause after each key lets a menu follow the selection before the next.
void ShellProgram::keys(const QStringList& keys) const
{
    for (const QString& key : keys) {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        QThread::msleep(150);
    }
}

void ShellProgram::type(const QString& text) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    QThread::msleep(200);
}

void ShellProgram::activate(const QString& window) const
{
    // --sync returns once the window is active, so keys sent afterwards do not land in the
    // previous one.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QThread::msleep(200);
}

QString ShellProgram::focusedWindow() const
{
    // With -f xdotool names the window that holds the focus itself and does not look for a
    // top-level window above it.
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")});
}

bool ShellProgram::isPopup(const QString& window) const
{
    // Menus and popovers are override-redirect windows, which no window manager manages.
    xcb_connection_t* connection = platform::X11Connection::qtConnection();
    bool ok = false;
    const xcb_window_t id = window.toUInt(&ok);
    // Without an X connection of this process, or with an id that is no number, the window counts
    // as no popup.
    if (!connection || !ok)
        return false;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    // There is no reply when the window closed in the meantime; that gives false, and freeing a
    // null pointer does nothing.
    const bool popup = attributes && attributes->override_redirect;
    std::free(attributes);
    return popup;
}

namespace {

// Waits for the newest visible window (the last one xdotool lists) that
// `wanted` accepts, the main window left out or not.
QString waitForWindow(const ShellProgram& program, bool besideMain, const std::function<bool(const QString&)>& wanted,
                      int timeoutMs)
{
    QString found;
    waitUntil(
        [&] {
            // Looked up in each round, since the main window may appear during the wait. When it
            // is not to be left out, the empty string matches no window.
            const QString main = besideMain ? program.mainWindow() : QString();
            for (const QString& window : program.visibleWindows()) {
                const QSize size = program.windowSize(window);
                // Tiny windows are passed over before `wanted` asks the X server about them. A
                // later match replaces an earlier one, which makes the last listed window the
                // result.
                if (window != main && size.width() > 60 && size.height() > 40 && wanted(window))
                    found = window;
            }
            return !found.isEmpty();
        },
        timeoutMs);
    return found;
}

} // namespace

// A dialog that was open before the call is accepted too; waitForNewWindow is the one that tells
// old from new.
QString ShellProgram::waitForDialog(int timeoutMs) const
{
    return waitForWindow(*this, true, [&](const QString& window) { return !isPopup(window); }, timeoutMs);
}

QString ShellProgram::waitForPopup(int timeoutMs) const
{
    return waitForWindow(*this, false, [&](const QString& window) { return isPopup(window); }, timeoutMs);
}

// `before` has to be taken ahead of the action that opens the window, or the new window is in the
// list and the wait runs out. The main window needs no exclusion of its own if it was visible
// then.
QString ShellProgram::waitForNewWindow(const QStringList& before, int timeoutMs) const
{
    return waitForWindow(
        *this, false, [&](const QString& window) { return !before.contains(window) && !isPopup(window); }, timeoutMs);
}

void ShellProgram::setOpenerFails(bool fails)
{
    const QString mark = QDir(m_bin.path()).filePath(QStringLiteral("xdg-open.fails"));
    if (!fails) {
        QFile::remove(mark);
        return;
    }
    QFile file(mark);
    // Opening for writing creates the file, and its existence is enough. The script looks for it
    // at each call, so the outcome can be switched while the program runs.
    file.open(QIODevice::WriteOnly);
}

// One line per call, oldest first, and empty before the first call. Calls that were made to fail
// are listed as well, because the script logs before it checks for the mark.
QStringList ShellProgram::openedUrls() const
{
    QFile file(QDir(m_bin.path()).filePath(QStringLiteral("xdg-open.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<StoredEntry> storedRecordings()
{
    QList<StoredEntry> entries;
    for (const QVariant& stored : AppSettings::getRecordedFilesList())
        if (const auto entry = RecordedVideoInfo::initWithCoder(stored.toMap()))
            entries.append({entry->getFileName(), entry->duration(), entry->size()});
    return entries;
}

} // namespace shelltest
