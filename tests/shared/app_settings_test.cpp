/*
 * Checks the settings layer against the defaults store: what getters return when nothing is
 * stored, which key and kind a setter writes, and how odd stored values, threads and language
 * changes are handled. expectedDefaults() lists a default for each key and accessors() pairs each
 * key with a getter, a setter and a sample; the first three tests walk these lists, so a new table
 * entry needs a row in both. Later tests take one behaviour each and fill the store through
 * setters or directly through own(). Tests that expect defaults or no keys rely on starting with
 * an empty store, and reads after resetAll() have to be served from persisted values.
 */
#include "shared/AppSettings.h"

#include "platform/BundleInfo.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"
#include "shared/AppSettingsTable.h"
#include "shared/Lang.h"
#include "shared/LanguageChangeListener.h"
#include "shared/ScreenInfo.h"
#include "shared/UserDefaultHelpers.h"
#include "shared/ZTCustomVersionManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Asked for anew at each use, so no test holds a store pointer across resetAll().
std::shared_ptr<platform::UserDefaults> own() { return platform::UserDefaults::standard(); }

// Expected colors are built in their encoded form, because that is how the table and the accessors
// hand them over. Alpha is fixed at 1, so (1, 0, 0) is an opaque red.
QVariant colorValue(double r, double g, double b)
{
    return ArchivedColor::fromRgba(r, g, b, 1).encodeWithCoder();
}

// The defaults of the settings table, written out independently of it.
QHash<QString, QVariant> expectedDefaults()
{
    // The default for recordings and for conversions alike, although defaultConvertFolderPath()
    // names a different folder.
    const QString recordFolder = AppSettings::defaultRecordFolderPath();
    // Keys are compared letter for letter, so spellings such as LatsRecordType have to stay as
    // they are; a changed one would no longer match the table.
    return {
        {"ChannelProviderID", QStringLiteral("")},
        {"ClientLanguage", QStringLiteral("English")},
        {"OutputFolderPath", recordFolder},
        {"AutoGenerateFileName", true},
        {"AutoGenerateFileNameNumber", qint64(0)},
        {"SelectedAudioDevice", qint64(1)},
        {"OutputQuality", AppSettings::qualityMenuTitles().value(0)},
        {"FPSName", QStringLiteral("30")},
        {"RecordCodecName", QStringLiteral("MOV")},
        {"LatsRecordType", qint64(1)},
        {"MinWindowBeforeRecording", true},
        {"ShowCountdonwBeforeRecording", true},
        {"BeepOnStartOrStopRecord", true},
        {"ShowRecordingBoundary", true},
        {"ShowRecordPanel", true},
        {"CaptureMouseCursor", true},
        {"BoolDoNotShowRecordSettings", false},
        {"screenshot.userdefault.screeninfo", QVariant()},
        {"UserLastSelectedRegion", QRectF(0, 0, 0, 0)},
        {"FirstUseToRecord", true},
        {"AutoStart", true},
        {"LeftClickColor", colorValue(1, 0, 0)},
        {"RightMouseClickColor", colorValue(0, 0, 1)},
        {"MouseHotSpotSize", qint64(32)},
        {"ShowMouseClickAnimation", true},
        {"HotKeyStartRecord", QStringLiteral("alt s")},
        {"HotKeyStopRecord", QStringLiteral("alt t")},
        {"HotKeyPauseOrResumeRecord", QStringLiteral("alt p")},
        {"HotKeyShowRecordPanel", QStringLiteral("alt e")},
        {"RecordedFilesList", QVariantList()},
        {"ConvertOutputPath", recordFolder},
        {"ConvertLastPreset", QVariant()},
        {"ConvertLastProfile", QStringLiteral("")},
        {"ConvertAddFilesFolder", QStringLiteral("")},
        {"ScheduleTaskCount", 0},
        {"ScheduleTasks", QVariantList()},
        {"scheduleTaskLastSelectedRegion", QRectF(0, 0, 0, 0)},
        {"userdefault.youtube.openURLAfterUpload", true},
        {"userdefault.youtube.showVideoInfoBeforeUpload", true},
        {"Upload Type", qint64(0)},
        {"UpdateSkipVersionID", 0},
        {"urlReport", QStringLiteral("")},
    };
}

// Lets color getters, samples and expected defaults meet in the same encoding, so one QVariant
// comparison serves them all.
QVariant colorToVariant(const ArchivedColor& c) { return c.encodeWithCoder(); }

// Each named getter, with a value of its kind for the setter to store.
struct Accessor {
    // The key the setter is expected to write, and also the lookup key into expectedDefaults().
    QString key;
    // Wraps the getter's result in a QVariant, so that one loop can compare settings of different
    // types.
    std::function<QVariant()> get;
    // Takes no argument because the value is bound when the row is built.
    std::function<void()> setSample;
    // What get must return after setSample. It has to differ from the setting's default, or a
    // setter that stored nothing would go unnoticed.
    QVariant sample;
};

// Builds one row per setting. The lambdas below act as factories for the common types, and the
// remaining settings are written out as Accessor values. No getter or setter runs while the rows
// are built, only when a row's own functions are called.
std::vector<Accessor> accessors()
{
    using S = AppSettings;
    const QString text = QStringLiteral("sample text");
    const QRectF rect(10, 20, 300, 400);
    // Half transparent, so that a round trip which lost the alpha value would be caught too.
    const ArchivedColor green = ArchivedColor::fromRgba(0, 1, 0, 0.5);
    // The whole list is compared after storing, so the $class entry has to survive along with the
    // other fields.
    const QVariantList list{QVariantMap{{"$class", "Entry"}, {"name", "a"}}};
    const QVariantMap preset{{"$class", "Preset"}, {"name", "H.264"}};
    const ScreenInfo screen(QStringLiteral("Test Display"), QRectF(1920, 0, 1280, 1024), 0x1234abcd, 2.0);
    // The factory itself captures text by reference, but the lambdas it returns copy what they
    // need: the rows outlive this function, and a reference to a local would dangle.
    auto textAccessor = [&](const char* key, QString (*get)(), void (*set)(const QString&)) {
        return Accessor{key, [get] { return QVariant(get()); }, [set, text] { set(text); }, text};
    };
    // The sample is the opposite of the default: with a default of true, setSample stores false
    // and get must then return false. The parameter only picks the sample; the default itself is
    // checked against expectedDefaults().
    auto flagAccessor = [](const char* key, bool (*get)(), void (*set)(bool), bool defaultValue) {
        return Accessor{key, [get] { return QVariant(get()); }, [set, defaultValue] { set(!defaultValue); },
                        !defaultValue};
    };
    // Fits only settings whose default isn't 1 and which read 1 back unchanged. Upload Type reads
    // 2 back as 1, so a sample of 2 would fail there; SelectedAudioDevice defaults to 1 and
    // therefore has its own row with 3.
    auto intAccessor = [](const char* key, qint64 (*get)(), void (*set)(qint64)) {
        return Accessor{key, [get] { return QVariant::fromValue(get()); }, [set] { set(1); }, qint64(1)};
    };
    // For settings held as int. 77 is well inside that range, so the clamping tested further down
    // plays no part here.
    auto smallAccessor = [](const char* key, int (*get)(), void (*set)(int)) {
        return Accessor{key, [get] { return QVariant(get()); }, [set] { set(77); }, 77};
    };
    auto rectAccessor = [&](const char* key, QRectF (*get)(), void (*set)(const QRectF&)) {
        return Accessor{key, [get] { return QVariant(get()); }, [set, rect] { set(rect); }, rect};
    };
    auto colorAccessor = [&](const char* key, ArchivedColor (*get)(), void (*set)(const ArchivedColor&)) {
        return Accessor{key, [get] { return colorToVariant(get()); }, [set, green] { set(green); },
                        colorToVariant(green)};
    };
    // Hot keys share one getter and one setter that take the key as an argument, so each lambda
    // carries its own copy of the key. The setter expects the value first and the key second.
    auto hotKey = [](const char* key) {
        const QString k = QString::fromLatin1(key);
        return Accessor{k, [k] { return QVariant(S::getHotKeyValueFromUserDefaultsKey(k)); },
                        [k] { S::setHotKeyValue(QStringLiteral("ctrl shift 9"), k); }, QStringLiteral("ctrl shift 9")};
    };

    // No two rows may share a key: the second setter would then add no new key, and the test that
    // looks for added keys would fail.
    return {
        textAccessor("ChannelProviderID", &S::getChannelProviderID, &S::setChannelProviderID),
        textAccessor("ClientLanguage", &S::ClientLanguage, &S::setClientLanguage),
        textAccessor("OutputFolderPath", &S::RecordFolderPath, &S::setRecordFolderPath),
        flagAccessor("AutoGenerateFileName", &S::isAutoGenerateFileName, &S::setBoolAudoGenerateFileName, true),
        Accessor{"AutoGenerateFileNameNumber", [] { return QVariant::fromValue(S::getAutoGenerateFileNameNumber()); },
                 [] { S::setAutoGenerateFileNameNumber(41); }, qint64(41)},
        Accessor{"SelectedAudioDevice", [] { return QVariant::fromValue(S::getSelectedAudioDevice()); },
                 [] { S::setSelectedAudioDevice(3); }, qint64(3)},
        textAccessor("OutputQuality", &S::qualityName, &S::setQualityName),
        textAccessor("FPSName", &S::FPSName, &S::setFPSName),
        textAccessor("RecordCodecName", &S::getRecordFileCodec, &S::setRecordFileCodec),
        Accessor{"LatsRecordType", [] { return QVariant::fromValue(S::getLastRecordType()); },
                 [] { S::setLastRecordType(3); }, qint64(3)},
        flagAccessor("MinWindowBeforeRecording", &S::isMinimizeMainWindowBeforeRecording,
                     &S::setBoolMinimizeMainWindowBeforeRecording, true),
        flagAccessor("ShowCountdonwBeforeRecording", &S::isShowCountdownBeforeRecording,
                     &S::setBoolShowCountdonwBeforeRecording, true),
        flagAccessor("BeepOnStartOrStopRecord", &S::isBeepOnStartOrStopRecord, &S::setBoolBeepOnStartOrStopRecord, true),
        flagAccessor("ShowRecordingBoundary", &S::isShowBoundaryWhenRecording, &S::setBoolShowBoundaryWhenRecording, true),
        flagAccessor("ShowRecordPanel", &S::isShowRecordPanelWhenRecording, &S::setBoolShowRecordPanelWhenRecording, true),
        flagAccessor("CaptureMouseCursor", &S::isCaptureMouseCaptuer, &S::setBoolCaptureMouseCursor, true),
        flagAccessor("BoolDoNotShowRecordSettings", &S::getBoolDoNotShowRecordSettings,
                     &S::setBoolDoNotShowRecordSettings, false),
        rectAccessor("UserLastSelectedRegion", &S::lastSelectedRecordRegion, &S::setLastSelectedRecordRegion),
        flagAccessor("FirstUseToRecord", &S::isFirstUseToRecord, &S::setIsFirstUseToRecord, true),
        flagAccessor("AutoStart", &S::getAutoLaunch, &S::setAutoLaunch, true),
        colorAccessor("LeftClickColor", &S::getLeftMouseClickColor, &S::setLeftMouseClickColor),
        colorAccessor("RightMouseClickColor", &S::getRightMouseClickColor, &S::setRightMouseClickColor),
        intAccessor("MouseHotSpotSize", &S::getMouseHotSpotSize, &S::setMouseHotSpotSize),
        flagAccessor("ShowMouseClickAnimation", &S::isShowMouseClickAnimation, &S::setBoolShowMouseClickAnimation, true),
        hotKey("HotKeyStartRecord"),
        hotKey("HotKeyStopRecord"),
        hotKey("HotKeyPauseOrResumeRecord"),
        hotKey("HotKeyShowRecordPanel"),
        Accessor{"RecordedFilesList", [] { return QVariant(S::getRecordedFilesList()); },
                 [list] { S::setRecordedFilesList(list); }, list},
        textAccessor("ConvertOutputPath", &S::convertOutputPath, &S::setConvertOutputPath),
        Accessor{"ConvertLastPreset", [] { return S::convertLastPreset(); }, [preset] { S::setConvertLastPreset(preset); },
                 preset},
        textAccessor("ConvertLastProfile", &S::convertLastProfileName, &S::setConvertLastProfileName),
        textAccessor("ConvertAddFilesFolder", &S::convertAddFilesFolder, &S::setConvertAddFilesFolder),
        smallAccessor("ScheduleTaskCount", &S::scheduleTaskCount, &S::setScheduleTaskCount),
        Accessor{"ScheduleTasks", [] { return QVariant(S::getScheduleTasks()); }, [list] { S::setScheduleTasks(list); },
                 list},
        rectAccessor("scheduleTaskLastSelectedRegion", &S::getScheduleTaskLastSelectedRegion,
                     &S::setScheduleTaskLastSelectedRegion),
        flagAccessor("userdefault.youtube.openURLAfterUpload", &S::getYoutbubeOpenURLAfterUpload,
                     &S::setYoututbeOpenURLAfterUpload, true),
        flagAccessor("userdefault.youtube.showVideoInfoBeforeUpload", &S::getYoutubeShowVideoInfoBeforeUpload,
                     &S::setYoututbeShowVideoInfoBeforeUpload, true),
        intAccessor("Upload Type", &S::getLastUploadType, &S::setLastUploadType),
        smallAccessor("UpdateSkipVersionID", &S::UpdateSkipVersionID, &S::setUpdateSkipVersionID),
        textAccessor("urlReport", &S::urlReport, &S::setUrlReport),
        Accessor{"screenshot.userdefault.screeninfo",
                 [] {
                     // An absent screen becomes an invalid QVariant, which is the default listed
                     // for this key.
                     const auto info = S::getCurrentScreenInfo();
                     return info ? QVariant(info->encodeWithCoder()) : QVariant();
                 },
                 [screen] { S::setCurrentScreenInfo(screen); }, screen.encodeWithCoder()},
    };
}

} // namespace

// Equal sizes, no duplicates and each table key found in the expected list together prove that
// both hold the same keys, although the loop runs over the table only.
TEST(AppSettingsTable, EveryKeyReadsItsDefaultOnAFreshStore)
{
    const auto expected = expectedDefaults();
    const auto& table = AppSettingsTable::entries();
    EXPECT_EQ(table.size(), expected.size());
    QSet<QString> seen;
    for (const AppSettingsTable::Entry& entry : table) {
        // Without this check, a key entered twice could make up for a missing one and the sizes
        // would still agree.
        EXPECT_FALSE(seen.contains(entry.key)) << "duplicate " << entry.key.toStdString();
        seen.insert(entry.key);
        // Stops the test, because value() returns an invalid QVariant for an unknown key. That is
        // also a genuine default, for instance of ConvertLastPreset, so the comparison below
        // couldn't tell the two apart.
        ASSERT_TRUE(expected.contains(entry.key)) << entry.key.toStdString();
        EXPECT_EQ(AppSettingsTable::read(entry), expected.value(entry.key)) << entry.key.toStdString();
        EXPECT_EQ(entry.defaultValue(), expected.value(entry.key)) << entry.key.toStdString();
    }
    // Reading stores nothing.
    EXPECT_TRUE(own()->keys().isEmpty());
}

// Reaches the same defaults through the named getters instead of the table. A getter that used its
// own fallback, or another key with a different default, would show up here.
TEST(AppSettings, EveryGetterReturnsItsDefaultOnAFreshStore)
{
    const auto expected = expectedDefaults();
    const auto all = accessors();
    // The cast avoids comparing signed with unsigned, since QHash counts with a signed type and
    // std::vector with an unsigned one.
    EXPECT_EQ(all.size(), size_t(expected.size()));
    for (const Accessor& accessor : all) {
        ASSERT_TRUE(expected.contains(accessor.key)) << accessor.key.toStdString();
        EXPECT_EQ(accessor.get(), expected.value(accessor.key)) << accessor.key.toStdString();
    }
    EXPECT_FALSE(AppSettings::getCurrentScreenInfo().has_value());
    // A getter that saved its default would freeze it. The default of OutputQuality, for one,
    // follows the current language and would stay in the language of the first read.
    EXPECT_TRUE(own()->keys().isEmpty());
}

// Finds the written key by difference: the keys after the call minus those before it. Exactly one
// key, the row's own, must remain, so a setter fails if it writes elsewhere, writes two new keys
// or writes nothing. For the first row the list before is empty and the difference is just
// ChannelProviderID. This works only while none of the keys is stored at the start.
TEST(AppSettings, EverySetterWritesThroughUnderItsOwnKey)
{
    for (const Accessor& accessor : accessors()) {
        // Taken again for each row, because the store keeps the keys of the rows already run.
        const QStringList before = own()->keys();
        accessor.setSample();
        QStringList added = own()->keys();
        for (const QString& key : before)
            added.removeAll(key);
        EXPECT_EQ(added, QStringList{accessor.key}) << accessor.key.toStdString();
    }
    // Everything is on disk and reads back as stored.
    platform::UserDefaults::resetAll();
    // A second pass after all the writes, rather than a check after each one, also notices a
    // setter that changed another setting's value.
    for (const Accessor& accessor : accessors())
        EXPECT_EQ(accessor.get(), accessor.sample) << accessor.key.toStdString();
}

// Looks beneath the getters at the type that is stored. A getter may convert, as
// scheduleTaskCount() does when it reads a number from a text, so reading back alone wouldn't
// reveal a changed storage format.
TEST(AppSettings, StoredKindsAreNumbersFlagsTextsAndData)
{
    AppSettings::setSelectedAudioDevice(2);
    AppSettings::setAutoLaunch(false);
    AppSettings::setFPSName(QStringLiteral("60"));
    AppSettings::setLastSelectedRecordRegion(QRectF(1, 2, 3, 4));
    // Quarters are exact in binary floating point, so the color can be compared for equality after
    // the round trip.
    AppSettings::setLeftMouseClickColor(ArchivedColor::fromRgba(0.25, 0.5, 0.75, 1));
    AppSettings::setRecordedFilesList({});
    // The result of object() is dereferenced at once, so the setters above have to run first.
    EXPECT_EQ(own()->object(QStringLiteral("SelectedAudioDevice"))->typeId(), QMetaType::LongLong);
    EXPECT_EQ(own()->object(QStringLiteral("AutoStart"))->typeId(), QMetaType::Bool);
    EXPECT_EQ(own()->object(QStringLiteral("FPSName"))->typeId(), QMetaType::QString);
    // Read through the rect helper instead of by type, which leaves the stored form of a rect
    // open.
    EXPECT_EQ(ZTUserDefaultGetRect(QStringLiteral("UserLastSelectedRegion"), QRectF()), QRectF(1, 2, 3, 4));
    EXPECT_EQ(own()->object(QStringLiteral("LeftClickColor"))->typeId(), QMetaType::QByteArray);
    EXPECT_EQ(AppSettings::getLeftMouseClickColor(), ArchivedColor::fromRgba(0.25, 0.5, 0.75, 1));
    // Even an empty list is written as archived bytes; it neither removes the key nor is stored as
    // a plain list.
    EXPECT_EQ(own()->object(QStringLiteral("RecordedFilesList"))->typeId(), QMetaType::QByteArray);
}

// An empty text counts as a chosen value: the getters return it and don't fall back to the default
// folder or to MOV. The recording output device name further down follows the opposite rule.
TEST(AppSettings, OwnDomainEmptyTextIsReturnedAsStored)
{
    AppSettings::setRecordFolderPath(QStringLiteral(""));
    EXPECT_EQ(AppSettings::RecordFolderPath(), QStringLiteral(""));
    AppSettings::setRecordFileCodec(QStringLiteral(""));
    EXPECT_EQ(AppSettings::getRecordFileCodec(), QStringLiteral(""));
}

// The values go in through own(), because the typed setters offer no way to store the wrong kind.
// Each getter has to return its default as if the key weren't there.
TEST(AppSettings, UnreadableOwnValuesGiveTheDefault)
{
    own()->setObject(QStringLiteral("LeftClickColor"), QByteArray("garbage"));
    own()->setObject(QStringLiteral("UserLastSelectedRegion"), QStringLiteral("a text"));
    // Zero bytes aren't an archive of an empty list. The getter still returns an empty list,
    // because that is this setting's default.
    own()->setObject(QStringLiteral("RecordedFilesList"), QByteArray());
    // Expected to read as 32, the default, and not as the 0 that a failed QVariant conversion to a
    // number gives.
    own()->setObject(QStringLiteral("MouseHotSpotSize"), QByteArray("x"));
    // What follows the line break is a list with one number, not the fields of a screen, so there
    // is no screen to return.
    own()->setObject(QStringLiteral("screenshot.userdefault.screeninfo"), QByteArray("RWARCHIVE 1\n[3]"));
    EXPECT_EQ(AppSettings::getLeftMouseClickColor(), ArchivedColor::fromRgba(1, 0, 0, 1));
    EXPECT_EQ(AppSettings::lastSelectedRecordRegion(), QRectF(0, 0, 0, 0));
    EXPECT_TRUE(AppSettings::getRecordedFilesList().isEmpty());
    EXPECT_EQ(AppSettings::getMouseHotSpotSize(), 32);
    EXPECT_FALSE(AppSettings::getCurrentScreenInfo().has_value());
}

// A stored number beyond the int range has to read as the nearest end of that range. Cut down to
// 32 bits, 5000000000 would become 705032704, a believable but wrong count; clamped, it reads as
// 2147483647.
TEST(AppSettings, ThirtyTwoBitSettingsSaturateInsteadOfWrapping)
{
    // Stored directly through own(), since the setters take an int and couldn't carry the large
    // values.
    struct Case {
        QVariant stored;
        int expected;
    };
    // The text of twenty digits is too large even for 64 bits, and 1e12 arrives as a double, so
    // clamping has to work for each of these forms. 2147483647 and -7 are in range and have to
    // pass unchanged.
    const Case cases[] = {
        {QVariant::fromValue<qint64>(5000000000), std::numeric_limits<int>::max()},
        {QVariant::fromValue<qint64>(-5000000000), std::numeric_limits<int>::min()},
        {QVariant(QStringLiteral("99999999999999999999")), std::numeric_limits<int>::max()},
        {QVariant(1e12), std::numeric_limits<int>::max()},
        {QVariant::fromValue<qint64>(2147483647), 2147483647},
        {QVariant::fromValue<qint64>(-7), -7},
    };
    for (const Case& c : cases) {
        // Both checks are shared by all the cases, so a failure message needs the stored value to
        // tell which case it belongs to.
        SCOPED_TRACE(c.stored.toString().toStdString());
        own()->setObject(QStringLiteral("ScheduleTaskCount"), c.stored);
        own()->setObject(QStringLiteral("UpdateSkipVersionID"), c.stored);
        EXPECT_EQ(AppSettings::scheduleTaskCount(), c.expected);
        EXPECT_EQ(AppSettings::UpdateSkipVersionID(), c.expected);
    }
}

// RecordName() returns the current counter as text and leaves the next number stored: the first
// call gives 0 and stores 1, and after three calls the counter is at 3.
TEST(AppSettings, RecordNameCountsUp)
{
    EXPECT_EQ(AppSettings::RecordName(), QStringLiteral("0"));
    EXPECT_EQ(AppSettings::RecordName(), QStringLiteral("1"));
    EXPECT_EQ(AppSettings::RecordName(), QStringLiteral("2"));
    // The plain getter shows the next number without using it up; the counter is still 3 after the
    // reset below.
    EXPECT_EQ(AppSettings::getAutoGenerateFileNameNumber(), 3);
    platform::UserDefaults::resetAll();
    // The fallback of -1 can't be mistaken for a real count, so reading 3 proves that the counter
    // was persisted.
    EXPECT_EQ(ZTUserDefaultGetNSIntegerValue(QStringLiteral("AutoGenerateFileNameNumber"), -1), 3);
}

// Eight threads ask for 100 names each, 800 in all. If two threads could read the counter before
// either had stored the next number, both would get the same name and the set would end up
// smaller, so reading and advancing have to be one indivisible step.
TEST(AppSettings, RecordNameNeverRepeatsAcrossThreads)
{
    constexpr int kThreads = 8;
    constexpr int kCalls = 100;
    std::mutex namesMutex; // guards names
    QSet<QString> names;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Names are collected per thread and merged under the lock only at the end. Taking the
            // lock around each RecordName() call would run the calls one after another and hide
            // the race this test looks for.
            QStringList mine;
            for (int i = 0; i < kCalls; ++i)
                mine.append(AppSettings::RecordName());
            std::lock_guard lock(namesMutex);
            for (const QString& name : mine)
                names.insert(name);
        });
    }
    // The threads use names and the mutex by reference, so both must outlive them. Joining also
    // makes it valid to read names below without the lock.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(names.size(), kThreads * kCalls);
    // Shows that no increment was lost: the counter has moved by exactly one per call.
    EXPECT_EQ(AppSettings::getAutoGenerateFileNameNumber(), kThreads * kCalls);
}

// An empty name stands for the built-in output here, both before anything is set and after an
// empty text has been set.
TEST(AppSettings, RecordingOutputDeviceNameFallsBackToBuiltInOutput)
{
    EXPECT_EQ(AppSettings::getRecordingOutputDeviceName(), QStringLiteral("Built-in Output"));
    AppSettings::setRecordingOutputDeviceName(QStringLiteral("Speakers"));
    EXPECT_EQ(AppSettings::getRecordingOutputDeviceName(), QStringLiteral("Speakers"));
    // The name lives outside the defaults store, so ending with the empty one also leaves the
    // fallback in place for whatever runs next.
    AppSettings::setRecordingOutputDeviceName(QStringLiteral(""));
    EXPECT_EQ(AppSettings::getRecordingOutputDeviceName(), QStringLiteral("Built-in Output"));
    // In memory only.
    EXPECT_TRUE(own()->keys().isEmpty());
}

// Each languageIsChanged() reaches the registered listener once. The call made before registration
// must do no harm and must not be delivered late, so the count is exactly 2.
TEST(AppSettings, LanguageChangeReachesTheMainWindowOnceSet)
{
    struct Window : LanguageChangeListener {
        int calls = 0;
        void changeLanguageText() override { ++calls; }
    } window;
    EXPECT_EQ(AppSettings::mainWindow(), nullptr);
    AppSettings::languageIsChanged(); // nothing to tell yet
    AppSettings::setMainWindow(&window);
    EXPECT_EQ(AppSettings::mainWindow(), &window);
    AppSettings::languageIsChanged();
    AppSettings::languageIsChanged();
    EXPECT_EQ(window.calls, 2);
    // The window is a local object. Left registered, it would be called by a later language change
    // after its destruction.
    AppSettings::setMainWindow(nullptr);
}

// One getter serves any hot key name: it returns the stored text, else the default of a known key,
// else an empty text.
TEST(AppSettings, HotKeys)
{
    EXPECT_EQ(AppSettings::getHotKeyValueFromUserDefaultsKey(QStringLiteral("HotKeyStartRecord")), QStringLiteral("alt s"));
    const QString other = AppSettings::getHotKeyValueFromUserDefaultsKey(QStringLiteral("HotKeySomethingElse"));
    EXPECT_EQ(other, QStringLiteral(""));
    // QString treats null and empty as equal, so the comparison above can't tell them apart;
    // callers are promised a text that isn't null.
    EXPECT_FALSE(other.isNull());

    // No text: stored as the empty text, which means "no hot key", not the default.
    AppSettings::setHotKeyValue(QString(), QStringLiteral("HotKeyStopRecord"));
    // Stops the test if the key is missing, because the next line dereferences its value.
    ASSERT_TRUE(own()->contains(QStringLiteral("HotKeyStopRecord")));
    EXPECT_EQ(own()->object(QStringLiteral("HotKeyStopRecord"))->toString(), QStringLiteral(""));
    // Had the key been removed instead of stored, this would return the default, alt t.
    EXPECT_EQ(AppSettings::getHotKeyValueFromUserDefaultsKey(QStringLiteral("HotKeyStopRecord")), QStringLiteral(""));

    // A key without an entry among the defaults can be stored and read like the others.
    AppSettings::setHotKeyValue(QStringLiteral("ctrl alt r"), QStringLiteral("HotKeyCustom"));
    EXPECT_EQ(AppSettings::getHotKeyValueFromUserDefaultsKey(QStringLiteral("HotKeyCustom")), QStringLiteral("ctrl alt r"));
}

// The number is stored as given and reduced only when read: 0 stays 0 and the other values tried
// read as 1. With 2, the store holds 2 while the getter returns 1, and -1 behaves the same way.
TEST(AppSettings, UploadTypeReadsBackAsZeroOrOne)
{
    struct Case { qint64 stored; qint64 read; };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{-1, 1}}) {
        AppSettings::setLastUploadType(c.stored);
        EXPECT_EQ(own()->object(QStringLiteral("Upload Type"))->toLongLong(), c.stored);
        EXPECT_EQ(AppSettings::getLastUploadType(), c.read) << c.stored;
    }
}

// Lists, a preset and a screen are compared as structures after being archived and read back,
// including the order of the list entries.
TEST(AppSettings, ArchivedRecordsRoundTripWhole)
{
    const QVariantList entries{QVariantMap{{"$class", "RecordedVideoInfo"}, {"path", "/tmp/a.mp4"}},
                               QVariantMap{{"$class", "RecordedVideoInfo"}, {"path", "/tmp/b.mp4"}}};
    AppSettings::setRecordedFilesList(entries);
    AppSettings::setScheduleTasks(entries);
    AppSettings::setConvertLastPreset(QVariantMap{{"$class", "Preset"}, {"fps", 25}});
    platform::UserDefaults::resetAll();
    EXPECT_EQ(AppSettings::getRecordedFilesList(), entries);
    EXPECT_EQ(AppSettings::getScheduleTasks(), entries);
    // toInt() accepts whichever number type the archive gives back for 25.
    EXPECT_EQ(AppSettings::convertLastPreset().toMap().value("fps").toInt(), 25);
    // The negative x places this screen to the left of the origin, so the sign has to survive the
    // round trip.
    const ScreenInfo screen(QStringLiteral("Side"), QRectF(-1280, 0, 1280, 800), 42, 1.0);
    AppSettings::setCurrentScreenInfo(screen);
    EXPECT_EQ(AppSettings::getCurrentScreenInfo(), screen);
    // An empty optional clears the screen set before, instead of leaving it in place.
    AppSettings::setCurrentScreenInfo(std::nullopt);
    EXPECT_FALSE(AppSettings::getCurrentScreenInfo().has_value());
    // Nothing removes the preset again.
    AppSettings::setConvertLastPreset(QVariant());
    // The key itself is gone, whereas a null hot key text leaves an empty value behind.
    EXPECT_FALSE(own()->contains(QStringLiteral("ConvertLastPreset")));
    EXPECT_FALSE(AppSettings::convertLastPreset().isValid());
}

// Pins the fixed identity values, so changing one of them means changing it here as well. The
// application and user names are only required to be present, because they can depend on the
// edition and the machine.
TEST(AppSettings, Identity)
{
    EXPECT_EQ(AppSettings::AppBundleId(), QStringLiteral("com.brindleway.reelwright"));
    EXPECT_EQ(AppSettings::AppOldBundleId(), QStringLiteral("com.brindleway.Fernhollow"));
    EXPECT_EQ(AppSettings::AppReportName(), QStringLiteral("Reelwright"));
    EXPECT_EQ(AppSettings::AppVersion(), QStringLiteral("v1.0.0 (Build 12/01/2017)"));
    EXPECT_EQ(AppSettings::appID(), 40);
    EXPECT_EQ(AppSettings::AppVersionType(), 6);
    EXPECT_EQ(AppSettings::AppIdentify(), QStringLiteral("Reelwright"));
    EXPECT_EQ(AppSettings::AppVersionCode(), QStringLiteral("291"));
    EXPECT_EQ(AppSettings::AppID(), 2910);
    EXPECT_FALSE(AppSettings::appDebug());
    EXPECT_FALSE(AppSettings::AppName().isEmpty());
    EXPECT_FALSE(AppSettings::getUserName().isEmpty());

    // The exact channel is left open; only two markers must not occur in it, and contains() is
    // case-sensitive by default.
    const QString channel = AppSettings::appVersionTypeString();
    EXPECT_FALSE(channel.isEmpty());
    EXPECT_FALSE(channel.contains(QStringLiteral("online")));
    EXPECT_FALSE(channel.contains(QStringLiteral("vol-")));

    EXPECT_EQ(AppSettings::colorConvertItemSelected(), ArchivedColor::fromRgba(0, 0, 0, 1));
    EXPECT_EQ(AppSettings::customEditionAboutInfo().isEmpty(), false);
    // The about text follows the client language at the time of the call, so each language has to
    // be set just before asking. Traditional and simplified Chinese share one text, while German
    // gets a different one.
    AppSettings::setClientLanguage(QStringLiteral("ChineseTraditional"));
    const QString chinese = AppSettings::customEditionAboutInfo();
    AppSettings::setClientLanguage(QStringLiteral("ChineseSimplified"));
    EXPECT_EQ(AppSettings::customEditionAboutInfo(), chinese);
    AppSettings::setClientLanguage(QStringLiteral("German"));
    EXPECT_NE(AppSettings::customEditionAboutInfo(), chinese);
}

// The argument has to equal the stored channel in full and in case, so partner matches and Partner
// doesn't. An empty argument gives false both before and after a channel is stored.
TEST(AppSettings, CustomizedVersionMatchesTheStoredChannelExactly)
{
    EXPECT_FALSE(AppSettings::isCustomizedVersions(QStringLiteral("")));
    EXPECT_FALSE(AppSettings::isCustomizedVersions(QString()));
    AppSettings::setChannelProviderID(QStringLiteral("partner"));
    EXPECT_TRUE(AppSettings::isCustomizedVersions(QStringLiteral("partner")));
    EXPECT_FALSE(AppSettings::isCustomizedVersions(QStringLiteral("Partner")));
    EXPECT_FALSE(AppSettings::isCustomizedVersions(QStringLiteral("")));
}

// The folder getters have to leave an existing folder behind, hence the isDir() checks after the
// calls. The log files are compared by path only, and nothing here requires them to exist.
TEST(AppSettings, FoldersAndFiles)
{
    using Folder = platform::StandardPaths::Folder;
    const QString movies = platform::StandardPaths::folder(Folder::Movies);
    EXPECT_EQ(AppSettings::defaultRecordFolderPath(), QDir(movies).filePath(QStringLiteral("Reelwright")));
    EXPECT_TRUE(QFileInfo(AppSettings::defaultRecordFolderPath()).isDir());
    const QString converted = AppSettings::defaultConvertFolderPath();
    // absolutePath() is the containing folder and absoluteFilePath() the path itself, so this says
    // that the convert folder lies directly inside Movies, next to the record folder.
    EXPECT_EQ(QFileInfo(converted).absolutePath(), QFileInfo(movies).absoluteFilePath());
    EXPECT_NE(converted, AppSettings::defaultRecordFolderPath());
    EXPECT_TRUE(QFileInfo(converted).isDir());

    const QString data = platform::StandardPaths::folder(Folder::Applications);
    EXPECT_EQ(AppSettings::getApplicationDirectory(), QDir(data).filePath(AppSettings::appIdenitfyName()));
    EXPECT_TRUE(QFileInfo(AppSettings::getApplicationDirectory()).isDir());
    EXPECT_EQ(AppSettings::kextInstallLogFile(), AppSettings::getApplicationDirectory() + QStringLiteral("/install.log"));
    EXPECT_EQ(AppSettings::logFile(),
              platform::StandardPaths::folder(Folder::Caches) + QStringLiteral("/brindleway-reelwright-log.log"));
    EXPECT_EQ(AppSettings::appPath(), platform::BundleInfo::executablePath());

    // A nested name has to produce its parent folders too, not just the last one.
    const QString nested = AppSettings::getCommonDirectory(Folder::Caches, QStringLiteral("a/b/c"));
    EXPECT_TRUE(QFileInfo(nested).isDir());
}

// A file that already occupies the requested path must not be replaced by a folder. The path is
// returned all the same, so a caller can't take the result as proof that a folder exists there.
TEST(AppSettings, CommonDirectoryLeavesAPlainFileInPlace)
{
    using Folder = platform::StandardPaths::Folder;
    const QString path = QDir(platform::StandardPaths::folder(Folder::Caches)).filePath(QStringLiteral("occupied"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    // Closing writes the buffered text to disk before the call under test runs.
    file.close();
    EXPECT_EQ(AppSettings::getCommonDirectory(Folder::Caches, QStringLiteral("occupied")), path);
    EXPECT_TRUE(QFileInfo(path).isFile());
    // Read back as well, since a file that had been deleted and created anew would still pass
    // isFile().
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("keep me"));
}

// Whether the machine has its own ffmpeg is unknown, so the first half accepts either answer. Once
// the bundled file exists, it has to win in both cases.
TEST(AppSettings, FfmpegPrefersTheBundledConverter)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // The environment belongs to the whole process, so the earlier value is kept for the last line
    // of the test.
    const QByteArray previous = qgetenv("REELWRIGHT_RESOURCES");
    qputenv("REELWRIGHT_RESOURCES", resources.path().toUtf8());
    const QString bundled = resources.path() + QStringLiteral("/BrindlewayConverter");
    // Without it: ffmpeg on PATH, else the bundled path (which callers find missing).
    const QString without = AppSettings::ffmpegFile();
    EXPECT_TRUE(without == bundled || QFileInfo(without).fileName() == QStringLiteral("ffmpeg")) << without.toStdString();
    // An empty file with no permissions set on it is enough for the bundled path to be chosen.
    QFile converter(bundled);
    ASSERT_TRUE(converter.open(QIODevice::WriteOnly));
    converter.close();
    EXPECT_EQ(AppSettings::ffmpegFile(), bundled);
    qputenv("REELWRIGHT_RESOURCES", previous);
}

// The lists are compared in order, so the order is fixed along with the texts. For the quality
// titles the position carries meaning, as qualityIndexOfTitle() returns it.
TEST(AppSettings, ValueTables)
{
    EXPECT_EQ(AppSettings::getStandardRegions(),
              (QStringList{"270P 480x270 (16:9)", "360P 480x360 (4:3)", "360P 640x360 (16:9)", "480P 640x480 (4:3)",
                           "720P 1280x720 (16:9)", "1080P 1920x1080 (16:9)", "iPhone4/4S 960x640 (3:2)",
                           "iPhone5 1136x640 (16:9)", "iPad/iPad2 1024x768 (4:3)"}));
    EXPECT_EQ(AppSettings::recordPanelCameraSizeList(),
              (QStringList{"160x120", "320x240", "480x360", "640x480", "1280x720"}));

    const QStringList titles = AppSettings::qualityMenuTitles();
    // Stops the test on a wrong count, because at() in the loop below must not be called past the
    // end.
    ASSERT_EQ(titles.size(), 3);
    // Each call builds a new menu that belongs to the caller, so the test deletes both through
    // unique_ptr.
    std::unique_ptr<QMenu> first(AppSettings::qualityMenu());
    std::unique_ptr<QMenu> second(AppSettings::qualityMenu());
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->title().isEmpty());
    ASSERT_EQ(first->actions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first->actions().at(i)->text(), titles.at(i));
        EXPECT_TRUE(first->actions().at(i)->shortcut().isEmpty());
    }
}

// The quality is saved as a title and not as an index, so a saved title has to be understood in
// either language. High, saved under English, must still mean item 0 when the menu reads Hoch.
TEST(AppSettings, QualityTitleSavedInOneLanguageKeepsItsMeaningAfterASwitch)
{
    // Two small language files; texts are looked up on first use.
    qputenv("REELWRIGHT_RESOURCES", testenv::fixturePath(QStringLiteral("settings/languages")).toUtf8());
    EXPECT_EQ(AppSettings::qualityMenuTitles(),
              (QStringList{QStringLiteral("High"), QStringLiteral("Medium"), QStringLiteral("Low")}));
    // The default is the current language's High title.
    EXPECT_EQ(AppSettings::qualityName(), QStringLiteral("High"));
    // Stored explicitly, because an unset quality follows the language and would read as Hoch
    // after the switch.
    AppSettings::setQualityName(QStringLiteral("High"));

    // Changes the looked-up texts and the ClientLanguage setting together, as the next checks
    // show.
    Lang::changeLangWithLang(QStringLiteral("German"));
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("German"));
    const QStringList german = AppSettings::qualityMenuTitles();
    EXPECT_EQ(german, (QStringList{QStringLiteral("Hoch"), QStringLiteral("Mittel"), QStringLiteral("Niedrig")}));
    // The stored title stays as saved, and still names High.
    EXPECT_EQ(AppSettings::qualityName(), QStringLiteral("High"));
    EXPECT_EQ(AppSettings::qualityIndexOfTitle(AppSettings::qualityName()), 0);
    std::unique_ptr<QMenu> menu(AppSettings::qualityMenu());
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Hoch"));
    // A title of either language names its item, whichever is chosen now.
    const std::pair<QString, int> titles[] = {
        {QStringLiteral("High"), 0},   {QStringLiteral("Hoch"), 0},    {QStringLiteral("Medium"), 1},
        {QStringLiteral("Mittel"), 1}, {QStringLiteral("Low"), 2},     {QStringLiteral("Niedrig"), 2},
        {QStringLiteral("Ultra"), 2},  {QString(), 2},
    };
    // Repeats the lookups under both languages, since the result must not depend on the current
    // one. Titles that name no item, here Ultra and a null text, give 2, the same as Low. English
    // comes last, so the test ends in the language it started with.
    for (const char* language : {"German", "English"}) {
        Lang::changeLangWithLang(QString::fromLatin1(language));
        for (const auto& [title, index] : titles)
            EXPECT_EQ(AppSettings::qualityIndexOfTitle(title), index) << language << " " << title.toStdString();
    }
}

// After a custom edition file is loaded, the application name comes from the element for the
// interface language and the channel from AppType.
TEST(AppSettings, CustomEditionRenamesTheApplication)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("CustomVersion.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<CustomVersion>"
               "<Configure AppType=\"partner-x\" URL=\"https://partner.invalid\"/>"
               "<English AppName=\"Partner Recorder\" CompanyName=\"Partner\"/>"
               "</CustomVersion>");
    // Closed first, so that the loader, which is given only the path, finds the complete text.
    file.close();

    // Has to be read before loading, because afterwards the channel comes from the file.
    const QString ordinaryChannel = AppSettings::appVersionTypeString();
    // A null result would mean that no custom edition is in force, and the checks below would then
    // describe the ordinary one.
    ASSERT_NE(ZTCustomVersionManager::loadWithCustomVersionConfigureFile(path), nullptr);
    EXPECT_EQ(AppSettings::AppName(), QStringLiteral("Partner Recorder"));
    EXPECT_EQ(AppSettings::appVersionTypeString(), QStringLiteral("partner-x"));
    EXPECT_NE(AppSettings::appVersionTypeString(), ordinaryChannel);
    // No entry for the interface language: no name.
    AppSettings::setClientLanguage(QStringLiteral("German"));
    // The file has only an English element. Under German the result is null, with no fallback to
    // the English name or the ordinary one.
    EXPECT_TRUE(AppSettings::AppName().isNull());
}
