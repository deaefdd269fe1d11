/*
 * Runs a gnome-keyring daemon of the test's own on a private D-Bus bus, with its data in a
 * temporary folder, and answers its password prompts by typing with xdotool. start() has to come
 * first: it writes the prompter's service files, starts the bus and then the daemon, and waits for
 * a default keyring. lock() and unlock() then call the Secret Service over that bus, and unlock()
 * goes through answerPrompt() when the daemon asks for the password. start(), lock() and unlock()
 * return false on failure with the reason in *why, which must not be null.
 */
#include "PrivateKeyring.h"

#include "support/WindowSearch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

namespace testsupport {
namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
// Qt hands back the open connection when this name is used again, so all calls here share one.
// While it is open a different address would have no effect, which is why the destructor
// disconnects it.
const QString kConnection = QStringLiteral("private-keyring-setup");

// The prompter the desktop's bus would start, started by ours instead and
// told to answer on ours (a bus not of the session kind gives its services
// no address of their own).
bool writePrompterServices(const QString& folder, QString* why)
{
    const QString system = QStringLiteral("/usr/share/dbus-1/services/org.gnome.keyring.SystemPrompter.service");
    QFile file(system);
    QString prompter;
    // Takes the command after "Exec=", 5 characters long. An unreadable file and one without such
    // a line both leave the prompter empty and end in the same error.
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("Exec="))
                prompter = QString::fromUtf8(line.mid(5)).trimmed();
    if (prompter.isEmpty()) {
        *why = QStringLiteral("no prompter in %1 (package gcr)").arg(system);
        return false;
    }
    const QString starter = QDir(folder).filePath(QStringLiteral("prompter.sh"));
    QFile script(starter);
    // The bus gives each service it starts its own address in DBUS_STARTER_ADDRESS. The script
    // passes that on as the session bus, and exec puts the prompter in the shell's place.
    const QByteArray text = "#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS=\"$DBUS_STARTER_ADDRESS\" exec " + prompter.toUtf8() + "\n";
    if (!script.open(QIODevice::WriteOnly) || script.write(text) != text.size()) {
        *why = QStringLiteral("cannot write ") + starter;
        return false;
    }
    // Closed before use so that the buffered text is on disk, then made executable, as the bus
    // runs the script directly.
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Both bus names lead to the same script, so whichever one the daemon asks for starts the same
    // prompter.
    for (const char* name : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
        QFile service(QDir(folder).filePath(QStringLiteral("%1.service").arg(QString::fromLatin1(name))));
        const QByteArray entry = "[D-BUS Service]\nName=" + QByteArray(name) + "\nExec=" + starter.toUtf8() + "\n";
        if (!service.open(QIODevice::WriteOnly) || service.write(entry) != entry.size()) {
            *why = QStringLiteral("cannot write ") + service.fileName();
            return false;
        }
    }
    return true;
}

// Blocks for up to 10 seconds. A failure comes back as a message of another type than
// ReplyMessage, so callers must check the type before they read the arguments.
QDBusMessage callService(const QString& address, const QString& method, const QVariantList& arguments)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address, kConnection);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 10000);
}

// The object path of the default keyring; empty while there is none.
QString defaultCollection(const QString& address)
{
    const QDBusMessage reply = callService(address, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
    // The Secret Service answers "/" for an alias that points to nothing; it is turned into an
    // empty string so that callers have one test for "none".
    return path == QLatin1String("/") ? QString() : path;
}

bool xdotool(const QStringList& arguments)
{
    // execute() waits for the program to end and gives a negative number when it cannot start or
    // crashes, so a missing xdotool also counts as failure.
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList prompts()
{
    return testenv::searchWindows({QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("gcr-prompter")});
}

// Gives the prompt the keys, once it has the focus; true once it has gone.
bool typeIntoPrompt(const QString& window, const QStringList& keys)
{
    // --sync waits until the window is active. The keys carry no window of their own and go to
    // whichever has the focus, so sending them earlier could type into another one.
    if (!xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}))
        return false;
    if (!xdotool(keys))
        return false;
    const QDeadlineTimer deadline(10000);
    // The prompt closing is the only sign that the keys were taken. One still open after 10
    // seconds counts as a failure.
    while (prompts().contains(window)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace

// The members are destroyed after this body, so the daemon has ended and SIGTERM is already
// ignored when the bus goes. The signal stays ignored for the rest of the process.
PrivateKeyring::~PrivateKeyring()
{
    QDBusConnection::disconnectFromBus(kConnection);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    // GLib ends a process whose session bus goes away (libsecret's
    // connection is made "exit on close"); this bus goes with the test.
    std::signal(SIGTERM, SIG_IGN);
}

bool PrivateKeyring::start(QString* why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    const QString services = m_dir.filePath(QStringLiteral("services"));
    const QString data = m_dir.filePath(QStringLiteral("data"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    for (const QString& folder : {services, data, runtime})
        QDir().mkpath(folder);
    // The XDG rules ask that the runtime folder be open to its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!writePrompterServices(services, why))
        return false;
    // Given before the bus starts, so that it can find the prompter's service files when the
    // daemon first asks for them.
    m_bus.setServiceDirectory(services);
    if (!m_bus.start(why, "DBUS_SESSION_BUS_ADDRESS"))
        return false;

    // Only the daemon gets these folders; the test process keeps its own environment, and the
    // user's real keyrings are left alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The password on its standard input, as the desktop's session gives it.
    const QString password = m_dir.filePath(QStringLiteral("password"));
    QFile file(password);
    // Written without a line break, so the keyring's password is exactly the text that
    // answerPrompt() types later.
    if (!file.open(QIODevice::WriteOnly) || file.write(kPassword) != qint64(qstrlen(kPassword))) {
        *why = QStringLiteral("cannot write ") + password;
        return false;
    }
    file.close();
    // The path goes in as $1, with "sh" filling $0, so no character in it needs quoting. Because
    // of exec the daemon takes over the shell's process, and the kill() in the destructor reaches
    // it rather than a shell around it.
    m_daemon.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec gnome-keyring-daemon --foreground --unlock --components=secrets <\"$1\""),
                    QStringLiteral("sh"), password});
    // Shows only that the shell started. A daemon that is not installed is noticed in the loop
    // below, when the process is no longer running.
    if (!m_daemon.waitForStarted(10000)) {
        *why = QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
        return false;
    }

    const QDeadlineTimer deadline(20000);
    // The daemon needs time to claim its bus name and make the keyring, so calls that fail are
    // simply tried again. The loop gives up early once the process has ended, as no keyring can
    // come after that.
    while (defaultCollection(m_bus.address()).isEmpty()) {
        if (deadline.hasExpired() || m_daemon.state() != QProcess::Running) {
            *why = QStringLiteral("gnome-keyring-daemon made no login keyring (%1): %2")
                       .arg(m_daemon.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"),
                            callService(m_bus.address(), QStringLiteral("ReadAlias"), {QStringLiteral("default")})
                                .errorMessage());
            return false;
        }
        QThread::msleep(100);
    }
    return true;
}

bool PrivateKeyring::lock(QString* why)
{
    const QString collection = defaultCollection(m_bus.address());
    const QDBusMessage reply = callService(m_bus.address(), QStringLiteral("Lock"),
                                           {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    // A reply of any content counts as success; the list of locked objects in it is not looked at.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        *why = QStringLiteral("the keyring was not locked: ") + reply.errorMessage();
        return false;
    }
    return true;
}

bool PrivateKeyring::unlock(QString* why)
{
    const QString collection = defaultCollection(m_bus.address());
    const QDBusMessage reply = callService(m_bus.address(), QStringLiteral("Unlock"),
                                           {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    // Unlock answers with two values: the objects unlocked at once and the path of a prompt. The
    // path "/" means that no prompt is needed, and the block below is skipped.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        *why = QStringLiteral("the keyring would not unlock: ") + reply.errorMessage();
        return false;
    }
    const QString prompt = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
    if (prompt != QLatin1String("/")) {
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), kConnection);
        QDBusMessage show = QDBusMessage::createMethodCall(kService, prompt, QStringLiteral("org.freedesktop.Secret.Prompt"),
                                                           QStringLiteral("Prompt"));
        show.setArguments({QString()});
        // The Prompt call only makes the dialog appear, and its reply does not wait for the
        // password. So the typing can follow on this same thread, and is tried only if the call
        // succeeded.
        if (bus.call(show, QDBus::Block, 10000).type() != QDBusMessage::ReplyMessage || !answerPrompt()) {
            *why = QStringLiteral("the unlocking prompt was not answered");
            return false;
        }
    }
    // Unlocked once the collection says so.
    const QDeadlineTimer deadline(10000);
    // The daemon may still be working after the prompt has closed, so the Locked property is
    // polled for up to 10 seconds. Get wraps its value in a D-Bus variant, which is why it is
    // unwrapped before toBool().
    for (;;) {
        QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), kConnection);
        QDBusMessage get = QDBusMessage::createMethodCall(kService, collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
        const QDBusMessage locked = bus.call(get, QDBus::Block, 10000);
        if (locked.type() == QDBusMessage::ReplyMessage && !locked.arguments().isEmpty()
            && !qvariant_cast<QDBusVariant>(locked.arguments().first()).variant().toBool())
            return true;
        if (deadline.hasExpired()) {
            *why = QStringLiteral("the keyring stayed locked");
            return false;
        }
        QThread::msleep(100);
    }
}

QString PrivateKeyring::waitForPrompt(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Looks before it checks the time, so even a timeout of 0 finds a prompt that is already
    // showing. An empty string means that none came.
    for (;;) {
        const QStringList shown = prompts();
        if (!shown.isEmpty())
            return shown.first();
        if (deadline.hasExpired())
            return {};
        QThread::msleep(100);
    }
}

bool PrivateKeyring::dismissPrompt()
{
    const QString prompt = waitForPrompt();
    // Escape closes the prompt without a password, and the result is true only once its window has
    // gone.
    return !prompt.isEmpty() && typeIntoPrompt(prompt, {QStringLiteral("key"), QStringLiteral("Escape")});
}

bool PrivateKeyring::answerPrompt()
{
    const QString prompt = waitForPrompt();
    // The password is typed by a call of its own because typeIntoPrompt() waits for the window to
    // go, which happens only after Return.
    if (prompt.isEmpty() || !xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), prompt})
        || !xdotool({QStringLiteral("type"), QString::fromLatin1(kPassword)}))
        return false;
    return typeIntoPrompt(prompt, {QStringLiteral("key"), QStringLiteral("Return")});
}

} // namespace testsupport
