// Reading settings that an older edition left in its own domain.
#include "shared/AppSettings.h"

#include "platform/Archive.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettingsTable.h"
#include "shared/CommUtils.h"
#include "shared/ScreenInfo.h"
#include "shared/UserDefaultHelpers.h"

#include <gtest/gtest.h>

#include <QFile>

#include <limits>

namespace {

// The domain name under which the older settings are looked up; a file under any other name is
// ignored.
const QString kOlder = QStringLiteral("com.brindleway.Fernhollow");

// The program's own domain, used to check that reading an older value leaves no copy here.
std::shared_ptr<platform::UserDefaults> own() { return platform::UserDefaults::standard(); }

// Writes the older edition's settings file, then forgets every open domain so
// the store reads it from disk like at a launch.
void writeOlderDomain(const QVariantMap& values)
{
    auto older = platform::UserDefaults::persistentDomain(kOlder);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        older->setObject(it.key(), it.value());
    // The values must be on disk before the reset below, since it forgets the open domains. A
    // second call in the same test adds to the file, so keys it does not name stay as they were.
    ASSERT_TRUE(older->synchronize());
    platform::UserDefaults::resetAll();
}

QByteArray archived(const QVariant& value) { return platform::Archive::archivedData(value); }

} // namespace

TEST(AppSettingsOlderDomain, FoundOnlyWhenItsFileExists)
{
    // Both lookups must come back null before anything is written, so this test needs a settings
    // folder without the older file.
    EXPECT_TRUE(CommUtils::GetCompatibleBundleIdentifier(kOlder).isNull());
    EXPECT_TRUE(AppSettingsTable::olderDomain().isNull());
    writeOlderDomain({{"RecordCodecName", "avi"}});
    EXPECT_EQ(CommUtils::GetCompatibleBundleIdentifier(kOlder), kOlder);
    EXPECT_TRUE(QFile::exists(platform::UserDefaults::persistentDomain(kOlder)->filePath()));
}

TEST(AppSettingsOlderDomain, TextsOnlyWhenNotEmpty)
{
    writeOlderDomain({{"RecordCodecName", ""}, {"FPSName", "60"}, {"HotKeyStartRecord", ""},
                      {"HotKeyStopRecord", "ctrl t"}});
    // An empty codec in the older domain counts as absent and gives the default, while the filled
    // FPSName beside it is used: the choice is made key by key.
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("MOV"));
    EXPECT_EQ(AppSettings::FPSName(), QStringLiteral("60"));
    // An empty hot key in the older domain counts as absent.
    EXPECT_EQ(AppSettings::getHotKeyValueFromUserDefaultsKey(QStringLiteral("HotKeyStartRecord")), QStringLiteral("alt s"));
    EXPECT_EQ(AppSettings::getHotKeyValueFromUserDefaultsKey(QStringLiteral("HotKeyStopRecord")), QStringLiteral("ctrl t"));
}

TEST(AppSettingsOlderDomain, ValuesAreReadButNeverCopied)
{
    writeOlderDomain({{"RecordCodecName", "avi"}});
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("avi"));
    EXPECT_FALSE(own()->contains(QStringLiteral("RecordCodecName")));
    // After the reset the own domain is read from disk again, so a copy that went straight to the
    // file would be found too.
    platform::UserDefaults::resetAll();
    EXPECT_FALSE(own()->contains(QStringLiteral("RecordCodecName")));

    // Once saved, the own domain wins, and the older domain is left alone.
    AppSettings::setRecordFileCodec(QStringLiteral("mp4"));
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("mp4"));
    // Makes the next line read the older value from its file rather than from memory.
    platform::UserDefaults::resetAll();
    EXPECT_EQ(platform::UserDefaults::persistentDomain(kOlder)->object(QStringLiteral("RecordCodecName"))->toString(),
              QStringLiteral("avi"));
}

TEST(AppSettingsOlderDomain, OwnEmptyTextWinsOverOlderText)
{
    writeOlderDomain({{"OutputFolderPath", "/old/place"}});
    EXPECT_EQ(AppSettings::RecordFolderPath(), QStringLiteral("/old/place"));
    // An empty text saved in the own domain is a real value and hides the older path. In the older
    // domain an empty text would have been passed over.
    AppSettings::setRecordFolderPath(QStringLiteral(""));
    EXPECT_EQ(AppSettings::RecordFolderPath(), QStringLiteral(""));
}

TEST(AppSettingsOlderDomain, ChannelIdentifierTakenEvenWhenEmpty)
{
    writeOlderDomain({{"ChannelProviderID", ""}, {"ClientLanguage", ""}});
    const QString channel = AppSettings::getChannelProviderID();
    EXPECT_EQ(channel, QStringLiteral(""));
    // QString treats a null and an empty string as equal, so the comparison above cannot tell a
    // value that was found from a missing one; this check does.
    EXPECT_FALSE(channel.isNull());
    // The language, just as empty in the same file, falls back to its default, so the channel
    // identifier is the exception.
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("English"));

    writeOlderDomain({{"ChannelProviderID", "partner"}});
    EXPECT_EQ(AppSettings::getChannelProviderID(), QStringLiteral("partner"));
}

// Zero and false are values here, not signs of a missing setting. Their defaults differ, so an
// answer taken from the default would show.
TEST(AppSettingsOlderDomain, IntegersAndFlagsWheneverPresent)
{
    writeOlderDomain({{"SelectedAudioDevice", qint64(3)},
                      {"MouseHotSpotSize", qint64(0)},
                      {"AutoStart", false},
                      {"ShowRecordPanel", qint64(0)},
                      {"LatsRecordType", "2"},
                      {"ScheduleTaskCount", qint64(12)},
                      {"Upload Type", qint64(5)}});
    EXPECT_EQ(AppSettings::getSelectedAudioDevice(), 3);
    EXPECT_EQ(AppSettings::getMouseHotSpotSize(), 0);
    EXPECT_FALSE(AppSettings::getAutoLaunch());
    EXPECT_FALSE(AppSettings::isShowRecordPanelWhenRecording());
    // Stored as the text "2", and still read as a number.
    EXPECT_EQ(AppSettings::getLastRecordType(), 2);
    EXPECT_EQ(AppSettings::scheduleTaskCount(), 12);
    // The stored 5 is not passed on; the getter answers 1.
    EXPECT_EQ(AppSettings::getLastUploadType(), 1);
    // None of the reads above may have written anything into the own domain.
    EXPECT_TRUE(own()->keys().isEmpty());
}

TEST(AppSettingsOlderDomain, ThirtyTwoBitValuesSaturate)
{
    writeOlderDomain({{"ScheduleTaskCount", qint64(5000000000)}, {"UpdateSkipVersionID", qint64(-5000000000)}});
    // 5000000000 is above the 32-bit limit of 2147483647 and stops there; plain truncation would
    // give 705032704. The negative value stops at the lower limit in the same way.
    EXPECT_EQ(AppSettings::scheduleTaskCount(), std::numeric_limits<int>::max());
    EXPECT_EQ(AppSettings::UpdateSkipVersionID(), std::numeric_limits<int>::min());
}

TEST(AppSettingsOlderDomain, ArchivesOnlyWithData)
{
    const QVariantList tasks{QVariantMap{{"$class", "ScheduleTask"}, {"name", "nightly"}}};
    writeOlderDomain({{"LeftClickColor", QByteArray()},
                      {"RightMouseClickColor", archived(ArchivedColor::fromRgba(0, 1, 0, 1).encodeWithCoder())},
                      {"ScheduleTasks", archived(tasks)},
                      {"ConvertLastPreset", QByteArray()},
                      {"screenshot.userdefault.screeninfo", QByteArray()}});
    // Empty data counts as absent, so the left click keeps its default red, while the right click
    // takes the archived green.
    EXPECT_EQ(AppSettings::getLeftMouseClickColor(), ArchivedColor::fromRgba(1, 0, 0, 1));
    EXPECT_EQ(AppSettings::getRightMouseClickColor(), ArchivedColor::fromRgba(0, 1, 0, 1));
    EXPECT_EQ(AppSettings::getScheduleTasks(), tasks);
    // These two have no default to fall back on, so empty data leaves them without a value.
    EXPECT_FALSE(AppSettings::convertLastPreset().isValid());
    EXPECT_FALSE(AppSettings::getCurrentScreenInfo().has_value());
}

TEST(AppSettingsOlderDomain, RectanglesOnlyWhenTheyUnarchive)
{
    // One sound rectangle and one damaged archive: the damaged one gives an empty rectangle and
    // does not affect the other.
    writeOlderDomain({{"UserLastSelectedRegion", ztdefaults::rectData(QRectF(5, 6, 700, 800))},
                      {"scheduleTaskLastSelectedRegion", QByteArray("RWARCHIVE 1\n[broken")}});
    EXPECT_EQ(AppSettings::lastSelectedRecordRegion(), QRectF(5, 6, 700, 800));
    EXPECT_EQ(AppSettings::getScheduleTaskLastSelectedRegion(), QRectF(0, 0, 0, 0));

    // This archive can be read but holds a list, so being readable is not enough; the content must
    // be a rectangle.
    writeOlderDomain({{"UserLastSelectedRegion", archived(QVariantList{1, 2})},
                      {"scheduleTaskLastSelectedRegion", QByteArray()}});
    EXPECT_EQ(AppSettings::lastSelectedRecordRegion(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(AppSettings::getScheduleTaskLastSelectedRegion(), QRectF(0, 0, 0, 0));
}

TEST(AppSettingsOlderDomain, RecordingsListWheneverPresent)
{
    const QVariantList entries{QVariantMap{{"$class", "RecordedVideoInfo"}, {"path", "/old/a.mp4"}}};
    writeOlderDomain({{"RecordedFilesList", archived(entries)}});
    EXPECT_EQ(AppSettings::getRecordedFilesList(), entries);
    EXPECT_FALSE(own()->contains(QStringLiteral("RecordedFilesList")));

    // Present but empty data replaces the list written before and reads as no recordings.
    writeOlderDomain({{"RecordedFilesList", QByteArray()}});
    EXPECT_TRUE(AppSettings::getRecordedFilesList().isEmpty());
}

TEST(AppSettingsOlderDomain, WrongKindsFallThroughToTheDefault)
{
    // Each value has a kind its getter cannot use: bytes for a number, a list for a flag, a number
    // for a text and a text for an archived colour.
    writeOlderDomain({{"SelectedAudioDevice", QByteArray("x")},
                      {"AutoStart", QVariantList{1}},
                      {"RecordCodecName", qint64(4)},
                      {"LeftClickColor", "red"}});
    EXPECT_EQ(AppSettings::getSelectedAudioDevice(), 1);
    EXPECT_TRUE(AppSettings::getAutoLaunch());
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("MOV"));
    EXPECT_EQ(AppSettings::getLeftMouseClickColor(), ArchivedColor::fromRgba(1, 0, 0, 1));
}

TEST(AppSettingsOlderDomain, NoOlderDomainMeansDefaults)
{
    // A domain file of another name is no older domain.
    auto stray = platform::UserDefaults::persistentDomain(QStringLiteral("com.brindleway.Other"));
    stray->setObject(QStringLiteral("RecordCodecName"), QStringLiteral("avi"));
    // The stray file really is written, so its name is the one thing that keeps its codec from
    // being used.
    ASSERT_TRUE(stray->synchronize());
    platform::UserDefaults::resetAll();
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral("MOV"));
    EXPECT_EQ(AppSettings::getSelectedAudioDevice(), 1);
}
