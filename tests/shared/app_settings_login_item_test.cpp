/*
 * Turns launch at login on and off through AppSettings and checks the result on disk, in the
 * autostart folder below the configuration folder. Expected path and text come from
 * platform::Autostart, so a change of entry format there is followed here. The folder is the state
 * the tests share: the first two expect exact listings, and the last needs its path free for a
 * plain file, so leftovers from one test would disturb another.
 */
#include "shared/AppSettings.h"

#include "platform/Autostart.h"
#include "platform/StandardPaths.h"

#include <gtest/gtest.h>

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

QString autostartFolder()
{
    return platform::StandardPaths::folder(platform::StandardPaths::Folder::Config) + QStringLiteral("/autostart");
}

// A file that cannot be opened reads as empty, so comparing with a text that is not empty also
// proves the file is there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


} // namespace

TEST(AppSettingsLoginItem, RegisteringTwiceLeavesOneEntryThatStartsThisProgram)
{
    AppSettings::unregisterAppLaunchWhenComputerPowerOn();
    AppSettings::registerAppLaunchWhenComputerPowerOn();
    AppSettings::unregisterAppLaunchWhenComputerPowerOn();
    AppSettings::registerAppLaunchWhenComputerPowerOn();
    AppSettings::registerAppLaunchWhenComputerPowerOn();

    // Lists the whole folder, so a second registration under another file name would be noticed.
    EXPECT_EQ(QDir(autostartFolder()).entryList(QDir::Files), QStringList{QStringLiteral("reelwright.desktop")});
    const QString text = QString::fromUtf8(readAll(platform::Autostart::entryPath()));
    EXPECT_EQ(text, platform::Autostart::entryText(AppSettings::appPath()));
    // The line breaks on both sides make this the complete Exec line, with nothing after the
    // quoted path.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + platform::Autostart::quoteExecArgument(AppSettings::appPath())
                              + QLatin1Char('\n')));
}

TEST(AppSettingsLoginItem, UnregisteringRemovesOnlyOurEntry)
{
    // Entries of other programs, also one whose path merely begins with ours.
    const QString similar = autostartFolder() + QStringLiteral("/reelwright-beta.desktop");
    const QString other = autostartFolder() + QStringLiteral("/other.desktop");
    const QByteArray similarText = "[Desktop Entry]\nType=Application\nExec=" + AppSettings::appPath().toUtf8() + "-beta\n";
    const QByteArray otherText = "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n";
    writeFile(similar, similarText);
    writeFile(other, otherText);

    AppSettings::registerAppLaunchWhenComputerPowerOn();
    // Without an entry to begin with, the removal check below would pass for nothing.
    ASSERT_TRUE(QFileInfo::exists(platform::Autostart::entryPath()));
    AppSettings::unregisterAppLaunchWhenComputerPowerOn();

    EXPECT_FALSE(QFileInfo::exists(platform::Autostart::entryPath()));
    EXPECT_EQ(readAll(similar), similarText);
    EXPECT_EQ(readAll(other), otherText);

    // Nothing of ours left: unregistering again changes nothing.
    AppSettings::unregisterAppLaunchWhenComputerPowerOn();
    // QDir sorts by name, hence this order.
    EXPECT_EQ(QDir(autostartFolder()).entryList(QDir::Files),
              (QStringList{QStringLiteral("other.desktop"), QStringLiteral("reelwright-beta.desktop")}));
}

TEST(AppSettingsLoginItem, AnUnwritableFolderIsLeftAsItIs)
{
    // A file where the autostart folder should be: registering fails quietly.
    QDir().mkpath(QFileInfo(autostartFolder()).absolutePath());
    writeFile(autostartFolder(), "not a folder");
    AppSettings::registerAppLaunchWhenComputerPowerOn();
    AppSettings::unregisterAppLaunchWhenComputerPowerOn();
    // Unchanged bytes show that neither call replaced or deleted the file.
    EXPECT_EQ(readAll(autostartFolder()), QByteArray("not a folder"));
}
