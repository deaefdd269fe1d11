// Checks the shipped language files: every key the program asks for is there,
// in every language, with the same placeholders as in English.
#include "platform/XmlDocument.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// Every key the program looks up, section by section.
const QMap<QString, QStringList>& masterKeys()
{
    // Built at the first call and then shared. Neighbouring string literals are joined before
    // split() runs, so a line that is continued must end in a space: without the one after
    // "OpenFolder", the list would hold a single key "OpenFolderPause". Keys are compared letter
    // by letter, so each spelling here must be exactly that of the language files.
    static const QMap<QString, QStringList> keys = {
        {QStringLiteral("Brindleway"), {QStringLiteral("LangName")}},
        {QStringLiteral("Button"),
         QStringLiteral("Add Back BurnToDVD Cancel Close Convert Create Delete Edit Feedback GetInfo No OK OpenFolder "
                        "Pause Play Remove Rename Resume Save ShowInFinder Sleep Start StartRecording Stop "
                        "StopRecording ViewLogs Yes m_btnOK")
             .split(QLatin1Char(' '))},
        {QStringLiteral("Comm"),
         QStringLiteral("About AreYouReady Audio Bitrate Codec CountDownDate CountDownDirector CountDownGo CreateDate "
                        "DefaultAudioInputDeviceUnavailable "
                        "DefaultAudioOutputDeviceUnavailable DeleteConfirm DeleteFilesNotice Device DontShowAgain "
                        "Duration Exit FileExist FileIncorrect FileInformation FileName FileNameInvalid FrameRate Height Help "
                        "Hotkey Language NeedRelaunch None NoRecordings NoRecordingsHint OFF ON OpenMainWindow Options OuputFolder Paused "
                        "PlaseInputNewFileName Processing Record RecordFileNotFound Recording Region RegionFullScreen "
                        "RemoveConfirm Resolution SaveAs Size Status StopConfirm Updates Video Volume WebCamera Width")
             .split(QLatin1Char(' '))},
        {QStringLiteral("Convert"),
         QStringLiteral("AddDuringRun AddDuringRunHeading AutoQuality Finished FinishedTips FinishedTipsOne LoadingFiles LosslessQuality Merge "
                        "MergeFailed MergeFailedTips MergeFailedTipsOne MergePartMissing MergePartMissingTips NoAudio NoVideo PresetBitrateUpTo "
                        "PresetLossless PresetOriginalQuality PresetOriginalSize PresetSizeUpTo Stopped StoppedTips "
                        "StoppedTipsOne ToFormat")
             .split(QLatin1Char(' '))},
        // The names of the converter's presets that are made of words.
        {QStringLiteral("ConvertPreset"),
         QStringLiteral("AndroidPhone AndroidTablet FLACLossless GIF320Wide GIF480Wide IPhoneRingtone SameAsSource")
             .split(QLatin1Char(' '))},
        {QStringLiteral("Options"),
         QStringLiteral("GeneralAutoStart GeneralHotkeyPause GeneralHotkeyStart GeneralHotkeyStop GeneralMinimizeToTray "
                        "GeneralTitle HotkeyClickToSetShortcut HotkeyHelp HotkeyShowOrHiddenRecToolbar "
                        "HotkeyTypeShortcut MouseEnableAnimateClicks MouseEnabled MouseHotSpotSize MouseLeftClickColor "
                        "MouseMoreSettings MouseRightClickColor RecordingAudioInput RecordingAutoGenerateFileName "
                        "RecordingBeep RecordingBothSystemSoundAndMicrophone RecordingMicrophone "
                        "RecordingOpenSoundDialog RecordingQuality RecordingQualityHigh RecordingQualityLow "
                        "RecordingQualityMedium RecordingShowBoundary RecordingShowCountdown RecordingShowToolbar "
                        "RecordingSystemSound RecordingTitle RecordingVideoFormat")
             .split(QLatin1Char(' '))},
        {QStringLiteral("PresetEdit"),
         {QStringLiteral("Channels"), QStringLiteral("FrameSize"), QStringLiteral("KeepAspectRatio"),
          QStringLiteral("SampleRate")}},
        {QStringLiteral("Record"),
         QStringLiteral("AudioDevicesNotSetUp AudioDevicesNotSetUpHeading DrawingUnavailable HowtoTips NothingRecorded OutputFolderUnavailable PreviousRecordingFinishing "
                        "RecordingFailed RecordingFailedKept StartFailed StartFailedHint VirtualSoundInstalledFailed "
                        "VirtualSoundInstalledSuccess VirtualSoundMissing VirtualSoundNotInstalled")
             .split(QLatin1Char(' '))},
        {QStringLiteral("Schedule"),
         QStringLiteral("Action AreaIsEmpty AtTimeEveryDay ClosestTaskCountdown CreateScheduleTask CreateTask CurrentTask "
                        "DailyTask DefaultTaskName DurationError EnterTaskName NoScheduleTask RecordCustomArea RecordFullScreen RecordWebCam "
                        "Repeat RepeatStopAtCount RepeatStopManually SchedulerTaskOverlappedError "
                        "SchedulerTaskStatusRunning SchedulerTaskStatusStopped SchedulerTaskStatusWaiting SelectRegion "
                        "Sleep StartTime StartTimeError StopTime StopTimeError TaskList TaskName TaskNameInvalid "
                        "TaskStartFailed Trigger WeekdaysError Weeks WeeksOn")
             .split(QLatin1Char(' '))},
        {QStringLiteral("Updates"), {QStringLiteral("NewVersion")}},
        {QStringLiteral("Upload"),
         QStringLiteral("Account AuthFailed ButtonTitle Category CheckNetwork Desc ErrorYoutubeFileFormat FTPHostTip "
                        "FTPPasswordTip FTPPortTip FTPRemoteFolderTip FTPServer FTPUserNameTip File HostName "
                        "JumpToYouTubeUpload LogOut Password Port Private Public RemoteFolder TagTip Tags Title "
                        "UploadFailed UploadPermissionDenied UploadSetting UploadSucc UploadToYoutube UploadTpFTP "
                        "Uploading UserName YouTubeOpenURLAfterUpload YouTubeSetVideoInfoBeforeUpload")
             .split(QLatin1Char(' '))},
        // Web addresses; may be empty (no address is shipped).
        {QStringLiteral("URL"), {QStringLiteral("BurnToDVD"), QStringLiteral("Edit"), QStringLiteral("OnlineSupport")}},
    };
    // Returns a reference to the one static map, so callers may take cbegin() and cend() from two
    // separate calls and still walk the same container.
    return keys;
}

// Placeholders a caller replaces, per key, as the key's English text must hold them.
const QHash<QString, QStringList>& requiredPlaceholders()
{
    // Written as "Section:Key", the form used in Texts. These are checked against the English file
    // alone; the other languages are covered because the same test compares their placeholders
    // with the English ones. Add an entry here when code starts to replace a new placeholder.
    static const QHash<QString, QStringList> required = {
        {QStringLiteral("Comm:FileExist"), {QStringLiteral("[#FileName#]"), QStringLiteral("[#FileExtension#]")}},
        {QStringLiteral("Comm:FileIncorrect"), {QStringLiteral("[#FileName#]")}},
        {QStringLiteral("Record:OutputFolderUnavailable"), {QStringLiteral("[#Folder#]")}},
        {QStringLiteral("Comm:OpenMainWindow"), {QStringLiteral("[#AppName#]")}},
        {QStringLiteral("Convert:FinishedTips"), {QStringLiteral("[#Count#]")}},
        {QStringLiteral("Convert:MergeFailedTips"), {QStringLiteral("[#Count#]")}},
        {QStringLiteral("Convert:StoppedTips"), {QStringLiteral("[#Count#]")}},
        {QStringLiteral("Convert:LoadingFiles"), {QStringLiteral("[#Added#]"), QStringLiteral("[#Total#]")}},
        {QStringLiteral("Convert:PresetBitrateUpTo"), {QStringLiteral("[#Bitrate#]")}},
        {QStringLiteral("Convert:PresetSizeUpTo"), {QStringLiteral("[#Size#]")}},
        {QStringLiteral("Convert:ToFormat"), {QStringLiteral("[#Format#]")}},
        {QStringLiteral("Schedule:DefaultTaskName"), {QStringLiteral("[#Number#]")}},
        {QStringLiteral("Schedule:AtTimeEveryDay"), {QStringLiteral("[#Time#]")}},
        {QStringLiteral("Schedule:ClosestTaskCountdown"), {QStringLiteral("[#seconds#]")}},
        {QStringLiteral("Schedule:TaskStartFailed"), {QStringLiteral("[#TaskName#]")}},
        {QStringLiteral("Updates:NewVersion"), {QStringLiteral("[#AppName#]"), QStringLiteral("[#NewLine#]")}},
        {QStringLiteral("Record:HowtoTips"), {QStringLiteral("[#NewLine#]")}},
    };
    return required;
}

using Texts = QMap<QString, QString>; // "Section:Key" -> text

// Points into the source tree, so the tests read the files as they are kept there and not the
// fixtures or a folder set through the environment.
QString resourcesDir() { return testenv::sourceDir() + QStringLiteral("/resources"); }

// Reads a file the way the language service does: each element with
// attributes is a section, a later one of the same name replacing the earlier.
Texts readLanguageFile(const QString& path, QString* problem)
{
    // Works on the XML document directly, without the language service and its cache. On failure
    // it fills problem and returns an empty map; on success problem stays untouched, so the caller
    // must pass in an empty string to be able to tell the two apart.
    platform::XmlDocument document;
    const auto result = document.load(path);
    if (!result.ok()) {
        *problem = result.errorText();
        return {};
    }
    // Sections are collected first and flattened afterwards. Writing the texts straight away would
    // merge repeated sections: a key found only in the earlier element would survive, though the
    // program no longer sees it.
    QMap<QString, platform::XmlAttributes> sections;
    document.forEachElement([&sections](const QString& name, const platform::XmlAttributes& attributes) {
        // Elements without attributes are skipped, so an empty repeated element cannot wipe out a
        // section read before it. insert() replaces the whole attribute set of an earlier element
        // with the same name.
        if (!attributes.isEmpty())
            sections.insert(name, attributes);
    });
    Texts texts;
    // Flattens to one level: attribute OK of element Button becomes "Button:OK". As a QMap, the
    // result is sorted by that full key, which keeps the order of messages stable.
    for (auto it = sections.cbegin(); it != sections.cend(); ++it)
        for (const auto& [key, value] : it.value())
            texts.insert(it.key() + QLatin1Char(':') + key, value);
    return texts;
}

// The shipped language files: XML files at the top of the resources that
// name themselves (Brindleway:LangName). Other XML resources are not languages.
QMap<QString, Texts> shippedLanguages()
{
    // Keyed by file name without the extension, such as "English". The files are read again at
    // each call, so a test calls this once and keeps the result.
    QMap<QString, Texts> languages;
    const QDir dir(resourcesDir());
    // Lists plain files of this one folder; sub-folders are not entered.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files)) {
        // The extension is compared without case, so "X.XML" counts as well, while the
        // custom-edition file is excluded by its exact name.
        if (!info.fileName().toLower().endsWith(QLatin1String(".xml")) || info.fileName() == QLatin1String("CustomVersion.xml"))
            continue;
        QString problem;
        // A file that cannot be read fails the running test but does not stop the loop. Its empty
        // map has no LangName, so it is also left out of the result.
        const Texts texts = readLanguageFile(info.filePath(), &problem);
        EXPECT_TRUE(problem.isEmpty()) << info.fileName().toStdString() << ": " << problem.toStdString();
        // This one key decides whether an XML file is a language. A translation that lacks it
        // would drop out of all the tests below instead of failing them.
        if (texts.contains(QStringLiteral("Brindleway:LangName")))
            languages.insert(info.completeBaseName(), texts);
    }
    return languages;
}

// Returns the placeholders sorted but keeps repeated ones, so two texts compare equal when they
// use the same markers equally often, in whatever order. Both "[#Added#] of [#Total#]" and
// "[#Total#]: [#Added#]" give "[#Added#]", "[#Total#]".
QStringList placeholdersIn(const QString& text)
{
    // Only letters may stand between the hash signs; a marker with a digit, a space or an
    // underscore in it is not recognised and so would not be compared.
    static const QRegularExpression marker(QStringLiteral(R"(\[#[A-Za-z]+#\])"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    found.sort();
    return found;
}

// Joins a list for messages. The placeholder test also compares these joined strings, so a failure
// prints both lists in readable form.
QString describe(const QStringList& list) { return list.join(QStringLiteral(", ")); }

// Keys named as string literals in calls of LangWithKeys (or the shell's langText) anywhere under src/.
QSet<QString> keysUsedInSources()
{
    // Matches the function name, an optional string wrapper and then the text up to the next
    // quote: LangWithKeys(QStringLiteral("Button:OK")) yields "Button:OK". A key held in a
    // variable is not found, and of a key put together at run time at most the leading literal is.
    // The raw string has its own delimiter because the pattern contains a bracket followed by a
    // quote, which would end a plain one.
    static const QRegularExpression call(QStringLiteral(
        R"re((?:LangWithKeys|langText)\(\s*(?:QStringLiteral\(|QLatin1String\(|QString::fromUtf8\(|QString\(|u)?\s*"([^"]+)")re"));
    // A set, because the same key may be asked for in many places.
    QSet<QString> keys;
    QDirIterator it(testenv::sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file is searched as a whole and not line by line, so a call whose argument starts on
        // the next line is still matched; \s* accepts the line break.
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = call.globalMatch(source); match.hasNext();)
            keys.insert(match.next().captured(1));
    }
    return keys;
}

} // namespace

// Guards the basis of the other tests: they loop over whatever languages are found, so a missing
// German file would otherwise go unnoticed by most of them.
TEST(LanguageFiles, EnglishAndGermanAreShippedAndNoCustomEdition)
{
    const QMap<QString, Texts> languages = shippedLanguages();
    EXPECT_TRUE(languages.contains(QStringLiteral("English")));
    EXPECT_TRUE(languages.contains(QStringLiteral("German")));
    // A missing language or key gives an empty text from value(), which fails here without any
    // need for a separate check.
    EXPECT_EQ(languages.value(QStringLiteral("English")).value(QStringLiteral("Brindleway:LangName")), QStringLiteral("English"));
    // The custom-edition file belongs to distributors' builds and tests only.
    EXPECT_FALSE(QFileInfo::exists(resourcesDir() + QStringLiteral("/CustomVersion.xml")));
}

// Compares the files with the hand-kept list of keys above, so a key that vanished from all
// languages at once is still reported, which a comparison between the files cannot do.
TEST(LanguageFiles, EveryKeyIsPresentAndFilledInEveryLanguage)
{
    const QMap<QString, Texts> languages = shippedLanguages();
    // Without this the loop would have nothing to run over, and the test would pass when no
    // language file was found.
    ASSERT_FALSE(languages.isEmpty());
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        // Collected per language and reported after the loops, so one run names all the gaps
        // instead of the first.
        QStringList missing;
        QStringList empty;
        for (auto section = masterKeys().cbegin(); section != masterKeys().cend(); ++section) {
            for (const QString& key : section.value()) {
                const QString full = section.key() + QLatin1Char(':') + key;
                // A key is either missing or empty, not both. Text made of blanks counts as empty
                // because of trimmed(). The URL section is excused from having text, but its keys
                // must still be there.
                if (!language->contains(full))
                    missing << full;
                else if (language->value(full).trimmed().isEmpty() && section.key() != QLatin1String("URL"))
                    empty << full;
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << language.key().toStdString() << " lacks: " << describe(missing).toStdString();
        EXPECT_TRUE(empty.isEmpty()) << language.key().toStdString() << " has empty: " << describe(empty).toStdString();
    }
}

// Goes beyond the list above: keys that exist in the files but not in masterKeys() are compared
// too, in both directions. English is compared with itself as well, which passes trivially.
TEST(LanguageFiles, AllLanguagesHoldTheSameKeysAsEnglish)
{
    const QMap<QString, Texts> languages = shippedLanguages();
    ASSERT_TRUE(languages.contains(QStringLiteral("English")));
    // keys() builds a new list at each call, so it is stored first; otherwise the begin and end
    // iterators for the set would belong to two different lists.
    const QStringList englishKeys = languages.value(QStringLiteral("English")).keys();
    const QSet<QString> english(englishKeys.cbegin(), englishKeys.cend());
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        const QStringList keys = language->keys();
        const QSet<QString> own(keys.cbegin(), keys.cend());
        // Subtracting sets gives what one side lacks: if English has A and B and this language has
        // B and C, then A is reported as lacking and C as extra.
        QStringList onlyEnglish = (english - own).values();
        QStringList onlyHere = (own - english).values();
        // A QSet has no defined order, so sorting keeps the message the same from run to run.
        onlyEnglish.sort();
        onlyHere.sort();
        EXPECT_TRUE(onlyEnglish.isEmpty()) << language.key().toStdString() << " lacks: " << describe(onlyEnglish).toStdString();
        EXPECT_TRUE(onlyHere.isEmpty()) << language.key().toStdString() << " has extra: " << describe(onlyHere).toStdString();
    }
}

// First checks that English holds the placeholders the callers replace, then that each language
// uses the same ones as English. A lost or misspelt marker would show the user a sentence without
// its file name or count, or with the raw marker in it.
TEST(LanguageFiles, PlaceholdersMatchEnglish)
{
    const QMap<QString, Texts> languages = shippedLanguages();
    // value() gives an empty map when English is missing, which the assertion turns into a clear
    // failure before anything is compared.
    const Texts english = languages.value(QStringLiteral("English"));
    ASSERT_FALSE(english.isEmpty());

    for (auto it = requiredPlaceholders().cbegin(); it != requiredPlaceholders().cend(); ++it) {
        // A key missing from English gives an empty text and therefore no markers, so each
        // required one is reported as lacking.
        const QStringList found = placeholdersIn(english.value(it.key()));
        for (const QString& marker : it.value())
            EXPECT_TRUE(found.contains(marker)) << it.key().toStdString() << " lacks " << marker.toStdString();
    }
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        // Runs over all English texts and not just those with required placeholders, so a marker
        // that a translation adds to a plain text is found too.
        for (auto text = english.cbegin(); text != english.cend(); ++text) {
            if (!language->contains(text.key()))
                continue; // reported by the key-set test
            // The lists are sorted, so a translation may put the markers in another order, but one
            // that English uses twice must also appear twice.
            EXPECT_EQ(describe(placeholdersIn(language->value(text.key()))).toStdString(),
                      describe(placeholdersIn(text.value())).toStdString())
                << language.key().toStdString() << " " << text.key().toStdString();
        }
    }
}

// The weekday names are one text separated by commas, so seven names need exactly six commas. A
// missing key fails as well, because an empty text does not split into seven parts.
TEST(LanguageFiles, WeekdayNamesSplitIntoSeven)
{
    for (const Texts& texts : shippedLanguages())
        EXPECT_EQ(texts.value(QStringLiteral("Schedule:Weeks")).split(QLatin1Char(',')).size(), 7)
            << texts.value(QStringLiteral("Brindleway:LangName")).toStdString();
}

// Closes the gap left by the hand-kept list: a key newly used in the code has to exist in the
// files even if nobody added it to masterKeys().
TEST(LanguageFiles, EveryKeyUsedInTheSourcesExists)
{
    // If the scan stopped matching, for instance after the look-up function was renamed, the set
    // would be empty and the loop below would pass without checking anything. The known key tested
    // here prevents that.
    const QSet<QString> used = keysUsedInSources();
    // The scan must see the settings store's quality titles at least.
    EXPECT_TRUE(used.contains(QStringLiteral("Options:RecordingQualityHigh")));
    const QMap<QString, Texts> languages = shippedLanguages();
    ASSERT_FALSE(languages.isEmpty());
    for (auto language = languages.cbegin(); language != languages.cend(); ++language) {
        QStringList missing;
        for (const QString& key : used)
            if (!language->contains(key))
                missing << key;
        // The keys come out of a QSet in no defined order; sorting makes the message repeatable.
        missing.sort();
        EXPECT_TRUE(missing.isEmpty()) << language.key().toStdString() << " lacks keys used in src/: "
                                       << describe(missing).toStdString();
    }
}

// A German text written as the English one is a word German writes alike
// ("OK", "Status", "Webcam"), never an English text left untranslated.
TEST(LanguageFiles, GermanWritesAsEnglishOnlyTheWordsBothLanguagesShare)
{
    // Exceptions by key, not by word: another key with the text "Status" needs an entry of its
    // own. The set is only asked whether it contains a key, so an entry whose key is not in the
    // files has no effect.
    const QSet<QString> alike = {
        QStringLiteral("Button:OK"),          QStringLiteral("Button:m_btnOK"),         QStringLiteral("Button:Start"),
        QStringLiteral("Comm:Audio"),         QStringLiteral("Comm:Codec"),             QStringLiteral("Comm:Status"),
        QStringLiteral("Comm:Video"),         QStringLiteral("Comm:WebCamera"),         QStringLiteral("CommLang:Forum"),
        QStringLiteral("CommLang:Support"),   QStringLiteral("Options:HotkeyModifierAlt"),
        QStringLiteral("Options:HotkeyModifierSuper"),                                  QStringLiteral("Options:RecordingVideoFormat"),
        QStringLiteral("Upload:FTPTab"),      QStringLiteral("Upload:Port"),            QStringLiteral("Upload:YouTubeTab"),
    };
    // Both languages are taken from one reading of the files, and both must be non-empty, or the
    // comparison would have nothing to find.
    const QMap<QString, Texts> languages = shippedLanguages();
    const Texts english = languages.value(QStringLiteral("English"));
    const Texts german = languages.value(QStringLiteral("German"));
    ASSERT_FALSE(english.isEmpty());
    ASSERT_FALSE(german.isEmpty());
    QStringList same;
    // Reports a key when its English text is not empty, the German one is identical and the key is
    // not excused. Empty texts are skipped because web addresses may be empty in both files. A key
    // that German lacks gives an empty value, which cannot equal a non-empty English text, so that
    // case is left to the key tests.
    for (auto text = english.cbegin(); text != english.cend(); ++text)
        if (!text.value().isEmpty() && german.value(text.key()) == text.value() && !alike.contains(text.key()))
            same << text.key() + QStringLiteral(" \"") + text.value() + QLatin1Char('"');
    EXPECT_TRUE(same.isEmpty()) << "left in English: " << describe(same).toStdString();
}
