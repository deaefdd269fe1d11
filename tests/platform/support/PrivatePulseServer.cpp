/*
 * Runs a pulseaudio process of the test's own out of a temporary folder. The constructor only
 * writes the configuration script; start() launches the server with it and asks through pactl
 * until it answers, and stop() ends and forgets the process, so that a later start() brings up a
 * new one from the same script. The socket path "native" ties this together: the script has the
 * server listen there, address() hands it to clients, and start() clears it beforehand.
 */
#include "platform/support/PrivatePulseServer.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

namespace testenv {

PrivatePulseServer::PrivatePulseServer(const QString& extraConfiguration)
{
    QDir(m_folder.path()).mkpath(QStringLiteral("runtime"));
    // Mode 0700, as the XDG base directory rules demand of the folder XDG_RUNTIME_DIR names.
    QFile::setPermissions(m_folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile script(m_folder.filePath(QStringLiteral("server.pa")));
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1\n"
                                    "load-module module-null-sink sink_name=Private sink_properties=device.description=Private\n"
                                    "set-default-sink Private\n%2\n")
                         .arg(m_folder.filePath(QStringLiteral("native")), extraConfiguration)
                         .toUtf8());
    }
}

PrivatePulseServer::~PrivatePulseServer()
{
    stop();
}

QString PrivatePulseServer::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("native"));
}

bool PrivatePulseServer::start()
{
    if (isRunning())
        return true;
    // A server that was killed may have left its socket file; the path has to be free for the new
    // one.
    QFile::remove(m_folder.filePath(QStringLiteral("native")));
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("PULSE_SERVER"));
    // The desktop's own server holds the sound server's D-Bus name already.
    // Without an address it would find the session bus through the X display
    // (D-Bus autolaunch), so it gets a dead address and no display.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.remove(QStringLiteral("DISPLAY"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("-F"), m_folder.filePath(QStringLiteral("server.pa")),
                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--daemonize=no"),
                      // Real-time threads under load get the server killed by the kernel.
                      QStringLiteral("--realtime=false"), QStringLiteral("--high-priority=false"),
                      QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error")});
    if (!m_process->waitForStarted(5000))
        return false;
    // A started process may not listen yet, so a successful "pactl info" is the sign of readiness.
    // The pauses add up to 10 s (100 times 100 ms); a server that has exited ends the wait sooner.
    for (int i = 0; i < 100; ++i) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("-s"), address(), QStringLiteral("info")});
        if (pactl.waitForFinished(2000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0)
            return true;
        if (m_process->state() != QProcess::Running)
            return false;
        QThread::msleep(100);
    }
    return false;
}

void PrivatePulseServer::stop()
{
    if (!m_process)
        return;
    // A process held by SIGSTOP does not act on SIGTERM until it continues, so a frozen server
    // would sit out the 5 s and be killed.
    thaw();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool PrivatePulseServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

} // namespace testenv

namespace testenv {

void PrivatePulseServer::freeze()
{
    // Without a running process processId() is 0, and kill(0, ...) would stop the test's whole
    // process group.
    if (isRunning())
        ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void PrivatePulseServer::thaw()
{
    if (isRunning())
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

} // namespace testenv
