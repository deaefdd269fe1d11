// "reelwright --render-windows DIR NAME" on the test desktop: it draws the
// window in both languages and leaves the user's things alone: the settings
// folder as it was (the language it left behind once made the next launch
// German) and no keyring asked (a keyring daemon stayed running). The
// program runs on a session bus of the test's own, whose Secret Service is a
// script that only notes that it was started.

#include "platform/UserDefaults.h"
#include "shared/AppSettings.h"
#include "shared/support/PrivateSystemBus.h"
#include "sharing/ZTUploadEntity.h"
#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Every file under a folder with its contents.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, testfiles::readFile(path));
    }
    return files;
}

} // namespace

TEST(RenderWindowsDesktop, RendersInBothLanguagesWithoutTouchingTheSettingsOrTheKeyring)
{
    // The program's windows come up and take the focus while they are drawn.
    testenv::DesktopLock input(QStringLiteral("input"));
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // The user's settings: English, a hot key and an FTP login of their own
    // (whose password the FTP sheet looks up in the keyring).
    AppSettings::setClientLanguage(QStringLiteral("English"));
    AppSettings::setHotKeyValue(QStringLiteral("ctrl shift F5"), QStringLiteral("HotKeyStopRecord"));
    ZTUploadEntity::setUserName(QStringLiteral("ada"));
    platform::UserDefaults::standard()->synchronize();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QMap<QString, QByteArray> configBefore = filesUnder(config);
    const QMap<QString, QByteArray> dataBefore = filesUnder(data);
    ASSERT_FALSE(configBefore.isEmpty());

    // A Secret Service that notes being asked for.
    const QString services = work.filePath(QStringLiteral("services"));
    const QString asked = work.filePath(QStringLiteral("keyring-asked"));
    QDir().mkpath(services);
    const QString script = work.filePath(QStringLiteral("keyring.sh"));
    testfiles::writeExecutable(script, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(asked).toUtf8());
    testfiles::writeFile(QDir(services).filePath(QStringLiteral("org.freedesktop.secrets.service")),
                         QStringLiteral("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=%1\n").arg(script).toUtf8());
    testsupport::PrivateSystemBus bus;
    bus.setServiceDirectory(services);
    QString why;
    ASSERT_TRUE(bus.start(&why, "REELWRIGHT_TEST_RENDER_BUS")) << why.toStdString();

    // The FTP settings sheet looks its password up.
    const QString pictures = work.filePath(QStringLiteral("pictures"));
    QProcess render;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    render.setProcessEnvironment(environment);
    render.setProcessChannelMode(QProcess::ForwardedChannels);
    render.start(QStringLiteral(REELWRIGHT_BINARY_DIR "/reelwright"),
                 {QStringLiteral("--render-windows"), pictures, QStringLiteral("upload-settings-ftp")});
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(QDir(pictures).filePath(QStringLiteral("upload-settings-ftp.png"))).size() > 0);
    EXPECT_TRUE(QFileInfo(QDir(pictures).filePath(QStringLiteral("upload-settings-ftp-de.png"))).size() > 0);
    EXPECT_EQ(QDir(pictures).entryList(QDir::Files).size(), 2) << "only the window asked for";

    EXPECT_EQ(filesUnder(config), configBefore) << "the settings folder changed";
    EXPECT_EQ(filesUnder(data), dataBefore);
    EXPECT_FALSE(QFileInfo::exists(asked)) << "the keyring was asked";

    // Asking would have been seen (the stand-in never answers: its start is all).
    QProcess::execute(QStringLiteral("dbus-send"),
                      {QStringLiteral("--bus=") + bus.address(), QStringLiteral("--print-reply"),
                       QStringLiteral("--reply-timeout=1000"),
                       QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/"),
                       QStringLiteral("org.freedesktop.DBus.Peer.Ping")});
    EXPECT_TRUE(QFileInfo::exists(asked)) << "the stand-in Secret Service was never started";
}
