// The virtual device installed on PipeWire, where most desktops run PipeWire's
// pulse server rather than PulseAudio itself: installation keeps it in a
// pulse.cmd drop-in, and after the pulse server restarts (as it does at every
// login, or `systemctl --user restart pipewire-pulse`) it is there again.
//
// Runs against a PipeWire of its own (the daemon and its pulse server, no
// session manager: nothing here needs streams linked), whatever sound server
// the test desktop runs, so restarting it disturbs no other test. The program
// reaches it as it reaches any server: through PULSE_SERVER, set before its
// first connection.
#include "recording/audio/AudioKextManager.h"
#include "recording/audio/VirtualDeviceConfiguration.h"

#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseDevices.h"
#include "platform/pulse/PulseModules.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using platform::PulseDevices;
using platform::PulseSide;

namespace {

const QString kVirtual = QStringLiteral("Brindleway_AudioDevice");

// pipewire and pipewire-pulse in a runtime folder of their own, reading the
// test's own configuration folder (XDG_CONFIG_HOME) like a user's session does.
class PrivatePipeWire {
public:
    PrivatePipeWire()
    {
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_env.insert(QStringLiteral("PIPEWIRE_RUNTIME_DIR"), m_runtime.path());
        m_env.remove(QStringLiteral("PULSE_SERVER"));
        // Nothing of it may reach the desktop's bus or display.
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        m_env.remove(QStringLiteral("DISPLAY"));
    }
    ~PrivatePipeWire()
    {
        stop(m_pulse);
        stop(m_daemon);
    }

    QString pulseServer() const { return QStringLiteral("unix:") + m_runtime.filePath(QStringLiteral("pulse/native")); }

    bool startDaemon() { return start(m_daemon, QStringLiteral("pipewire"), QStringLiteral("pipewire-0")); }
    bool startPulseServer() { return start(m_pulse, QStringLiteral("pipewire-pulse"), QStringLiteral("pulse/native")); }
    void stopPulseServer() { stop(m_pulse); }
    QByteArray log() const { return m_daemon.log + m_pulse.log; }

private:
    struct Child {
        std::unique_ptr<QProcess> process;
        QByteArray log;
    };

    // Started once its socket is there.
    bool start(Child& child, const QString& program, const QString& socket)
    {
        QFile::remove(m_runtime.filePath(socket)); // a stopped server may leave it behind
        child.process = std::make_unique<QProcess>();
        child.process->setProcessEnvironment(m_env);
        child.process->setProcessChannelMode(QProcess::MergedChannels);
        child.process->start(program, {});
        if (!child.process->waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (QFileInfo::exists(m_runtime.filePath(socket)))
                return true;
            if (child.process->state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        child.log += child.process->readAll();
        return false;
    }
    static void stop(Child& child)
    {
        if (!child.process || child.process->state() == QProcess::NotRunning)
            return;
        child.process->terminate();
        if (!child.process->waitForFinished(5000)) {
            child.process->kill();
            child.process->waitForFinished(2000);
        }
        child.log += child.process->readAll();
    }

    QTemporaryDir m_runtime {QDir::tempPath() + QStringLiteral("/reelwright-pipewire-XXXXXX")};
    QProcessEnvironment m_env;
    Child m_daemon;
    Child m_pulse;
};

int sinksNamed(const QString& name)
{
    int count = 0;
    for (const platform::PulseDeviceInfo& sink : PulseDevices::sinks())
        count += sink.name == name;
    return count;
}

// Installs the virtual device on a PipeWire of its own, reading the
// configuration folder XDG_CONFIG_HOME names now, and restarts its pulse
// server twice.
void installAndRestart()
{
    PrivatePipeWire pipeWire;
    ASSERT_TRUE(pipeWire.startDaemon()) << pipeWire.log().toStdString();
    ASSERT_TRUE(pipeWire.startPulseServer()) << pipeWire.log().toStdString();
    qputenv("PULSE_SERVER", pipeWire.pulseServer().toLocal8Bit());
    const auto server = PulseDevices::serverInfo();
    ASSERT_TRUE(server.has_value());
    ASSERT_TRUE(server->isPipeWire()) << server->serverName.toStdString();

    ASSERT_EQ(sinksNamed(kVirtual), 0);
    ASSERT_TRUE(AudioKextManager::installAudioKext());
    EXPECT_EQ(sinksNamed(kVirtual), 1);
    EXPECT_TRUE(AudioKextManager::availableSVAD());
    // Kept where PipeWire's pulse server reads it; PulseAudio's script is left alone.
    QFile dropIn(VirtualDeviceConfiguration::pipeWireDropInPath());
    ASSERT_TRUE(dropIn.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(dropIn.readAll()), VirtualDeviceConfiguration::pipeWireDropInText());
    EXPECT_FALSE(QFileInfo::exists(VirtualDeviceConfiguration::pulseAudioScriptPath()));

    // The sink belongs to the pulse server: it goes with it, and comes back
    // with the next one, which our connection finds by itself.
    for (int restart = 0; restart < 2; ++restart) {
        pipeWire.stopPulseServer();
        ASSERT_TRUE(testenv::spinUntil([] { return !platform::PulseConnection::shared().isConnected(); }, 5000));
        ASSERT_TRUE(pipeWire.startPulseServer()) << pipeWire.log().toStdString();
        ASSERT_TRUE(PulseDevices::waitForDevice(PulseSide::Sink, kVirtual, 5000)) << "restart " << restart;
        EXPECT_EQ(sinksNamed(kVirtual), 1) << "restart " << restart;
        const auto sink = PulseDevices::device(PulseSide::Sink, kVirtual);
        ASSERT_TRUE(sink.has_value());
        EXPECT_EQ(sink->description, kVirtual);
        EXPECT_TRUE(AudioKextManager::activateSVAD());
        EXPECT_EQ(AudioKextManager::getSystemSoundDeviceName(), kVirtual);
    }

    // Installing again on the restarted server adds nothing.
    ASSERT_TRUE(AudioKextManager::installAudioKext());
    EXPECT_EQ(sinksNamed(kVirtual), 1);
}

TEST(VirtualDeviceOnPipeWire, InstalledDeviceComesBackAfterThePulseServerRestarts)
{
    installAndRestart();
}

// A configuration folder elsewhere than ~/.config: PipeWire reads its
// drop-ins there, and so the device is kept there.
TEST(VirtualDeviceOnPipeWire, InstalledDeviceComesBackWithTheConfigurationFolderElsewhere)
{
    const QString configHome = QDir(testenv::home()).filePath(QStringLiteral("elsewhere/config"));
    qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
    EXPECT_TRUE(VirtualDeviceConfiguration::pipeWireDropInPath().startsWith(configHome + QLatin1Char('/')));
    installAndRestart();
    EXPECT_FALSE(QFileInfo::exists(QDir(testenv::home()).filePath(
        QStringLiteral(".config/pipewire/pipewire-pulse.conf.d/brindleway-audio-device.conf"))));
}

} // namespace
