/*
 * Exercises the language service from the bottom up: parsing one XML file, caching parsers by
 * identifier, then listing, looking up and switching languages. The expected texts are those of
 * fixture files, so a fixture and its assertions have to change together. Tests that need language
 * files set the resource folder through the environment before their first call to Lang, because
 * the list and the current language are kept once read. Switching is observed from two sides: the
 * stored setting and a listener registered as main window. The last tests cover look-ups from
 * several threads during switches and the table of language codes.
 */
#include "shared/Lang.h"

#include "platform/Error.h"
#include "shared/AppSettings.h"
#include "shared/LanguageChangeListener.h"
#include "shared/XMLParser.h"
#include "shared/ZTParserManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

// Every test runs in a process of its own, so Lang's once-per-process state
// (language list, parser cache, current language) starts fresh in each.

namespace {

// Resolves a path below the lang fixture folder, so fixture("parsing/Keys.xml") asks the test
// environment for "lang/parsing/Keys.xml".
QString fixture(const QString& relative) { return testenv::fixturePath(QStringLiteral("lang/") + relative); }

// Points the resources at the language fixtures; must run before Lang is used.
void useFixtureResources()
{
    // The variable applies to the whole process and stays set until the test ends, which is
    // harmless to other tests because they do not share the process.
    qputenv("REELWRIGHT_RESOURCES", fixture(QStringLiteral("resources")).toUtf8());
}

// Stands in for the main window. It counts the notifications and makes a look-up from inside the
// callback, so a test can tell whether the new language was already in force when the window was
// told.
struct CountingListener : LanguageChangeListener {
    int calls = 0;
    QString languageSeen;
    void changeLanguageText() override
    {
        // The count lets a test prove that a refused switch sends no notification at all, which
        // the text alone could not show.
        ++calls;
        // The switch is complete by the time the window relabels itself.
        languageSeen = Lang::LangWithKeys(QStringLiteral("Button:OK"));
    }
};

} // namespace

// --- XMLParser ---------------------------------------------------------------

TEST(XMLParser, LooksUpSectionsAndKeysByFirstAndLastPart)
{
    XMLParser parser;
    ASSERT_TRUE(parser.parseWithFilePath(fixture(QStringLiteral("parsing/Keys.xml"))));
    // The identifier is the file name without its extension, here "Keys" from Keys.xml; the cache
    // tests further down rely on the same rule.
    EXPECT_EQ(parser.identifiter(), QStringLiteral("Keys"));

    // One look-up and its result. A null expected text means that nothing may be found, which
    // differs from finding an attribute with empty text.
    struct Case {
        const char* key;
        QString expected; // null: nothing
    };
    // A key is split at its colons and the middle parts are ignored: "Button:a:b:OK" looks for OK
    // in section Button. A key without a colon, or with an empty first or last part, finds
    // nothing.
    const Case cases[] = {
        {"Button:OK", QStringLiteral("Okay")},
        {"Button:Middle:OK", QStringLiteral("Okay")},
        {"Button:a:b:OK", QStringLiteral("Okay")},
        {"Button:", QString()},
        {":OK", QString()},
        {":", QString()},
        {"ButtonOK", QString()},
        {"", QString()},
        {"Button:Missing", QString()},
        {"Missing:OK", QString()},
        {"button:OK", QString()},                 // sections are case-sensitive
        {"Comm:Record", QStringLiteral("Second")}, // a later element replaces the earlier whole
        {"Comm:Stop", QString()},                  // ...its attributes are not merged
        {"Escapes:Text", QStringLiteral("a & b <c> \"d\"")},
    };
    for (const Case& c : cases) {
        const QString value = parser.getValueForKeywords(QString::fromUtf8(c.key));
        // QString's == treats null and empty as equal, so this separate comparison is what catches
        // an empty text returned where nothing should be found, or the reverse.
        EXPECT_EQ(value.isNull(), c.expected.isNull()) << c.key;
        EXPECT_EQ(value, c.expected) << c.key;
    }
    // An empty attribute is the empty text, not nothing.
    const QString empty = parser.getValueForKeywords(QStringLiteral("Escapes:Empty"));
    // Both checks are needed: isEmpty() is also true for a null string, so it would pass even if
    // the attribute had not been found.
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    // Top-level entries are sections, never texts.
    EXPECT_TRUE(parser.getValueForkey(QStringLiteral("Button")).isNull());
}

// Covers the failure before any XML is read. It has an error code of its own, so a caller can tell
// it from a syntax error in a file that did open.
TEST(XMLParser, FileThatCannotBeOpenedGivesTheInitError)
{
    // The second path exists but is a folder, so a mere existence check in the parser would not be
    // enough to pass.
    const QString paths[] = {fixture(QStringLiteral("parsing/DoesNotExist.xml")), fixture(QStringLiteral("parsing"))};
    for (const QString& path : paths) {
        // Parser and error are made anew for both paths, so that nothing left from the first
        // failure can satisfy the checks of the second.
        XMLParser parser;
        platform::Error error;
        EXPECT_FALSE(parser.parseWithFilePath(path, &error)) << path.toStdString();
        EXPECT_EQ(error.domain, QStringLiteral("NSXMLParserErrorDomain"));
        EXPECT_EQ(error.code, -1);
        EXPECT_EQ(error.userInfo.value(QStringLiteral("NSErrorParseMessage")).toString(),
                  QStringLiteral("init Parser failed"));
        EXPECT_TRUE(parser.identifiter().isNull());
    }
}

// Covers a file that opens but is not well-formed XML. The caller's error and the log have to tell
// the same story, and the parser has to stay without an identifier.
TEST(XMLParser, MalformedFileFillsTheErrorAndLogsTwoLines)
{
    XMLParser parser;
    platform::Error error;
    // The capture encloses just the parse, so the log examined below holds what that one call
    // wrote.
    testing::internal::CaptureStderr();
    const bool ok = parser.parseWithFilePath(fixture(QStringLiteral("parsing/Malformed.xml")), &error);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(ok);
    EXPECT_EQ(error.domain, QStringLiteral("NSXMLParserErrorDomain"));
    // -1 is the code for a file that could not be opened; a syntax error has to report some other
    // value.
    EXPECT_NE(error.code, -1);
    EXPECT_FALSE(error.localizedFailureReason().isEmpty());
    // The reason must name the line of the error. The number belongs to the fixture: adding or
    // removing lines above its fault changes the expected text.
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("line 4"))) << error.localizedFailureReason().toStdString();
    // Description and reason are searched for separately, so this holds no matter what prefix the
    // log lines carry.
    EXPECT_NE(log.find(error.localizedDescription().toStdString()), std::string::npos) << log;
    EXPECT_NE(log.find(error.localizedFailureReason().toStdString()), std::string::npos) << log;
    EXPECT_TRUE(parser.identifiter().isNull());
    // No slot given: still fails, nothing written anywhere.
    EXPECT_FALSE(XMLParser().parseWithFilePath(fixture(QStringLiteral("parsing/Malformed.xml"))));
}

// --- ZTParserManager ---------------------------------------------------------

TEST(ZTParserManager, KeepsTheFirstFileOfAnIdentifier)
{
    // Both files are named Same.xml and so have the same identifier. The first one parsed takes it
    // and the second leaves the entry as it was.
    ASSERT_TRUE(ZTParserManager::parseWithFilePath(fixture(QStringLiteral("duplicates/first/Same.xml"))));
    // Parsed (yes) but not kept: look-ups keep using the first.
    ASSERT_TRUE(ZTParserManager::parseWithFilePath(fixture(QStringLiteral("duplicates/second/Same.xml"))));

    EXPECT_TRUE(ZTParserManager::isExistWithParserIdentifier(QStringLiteral("Same")));
    // Identifiers are compared with case, as section names are.
    EXPECT_FALSE(ZTParserManager::isExistWithParserIdentifier(QStringLiteral("same")));
    EXPECT_EQ(ZTParserManager::getValueForKeywords(QStringLiteral("Button:OK"), QStringLiteral("Same")),
              QStringLiteral("from the first file"));
    // A key the first file does not have stays unknown after the second parse: the files are not
    // merged under their common identifier.
    EXPECT_TRUE(ZTParserManager::getValueForKeywords(QStringLiteral("Button:Extra"), QStringLiteral("Same")).isNull());
    EXPECT_TRUE(ZTParserManager::getValueForKeywords(QStringLiteral("Button:OK"), QStringLiteral("Other")).isNull());

    // Hands out the cached parser itself. The check for null must abort the test, because the next
    // line dereferences the pointer.
    const auto parser = ZTParserManager::getParserWithIdentifier(QStringLiteral("Same"));
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->identifiter(), QStringLiteral("Same"));

    // The older look-ups answer nothing.
    EXPECT_TRUE(ZTParserManager::getValueForKey(QStringLiteral("Button"), QStringLiteral("Same")).isNull());
    // Apart from the one letter in its name, this overload-like sibling differs by taking a list
    // of section names between key and identifier; it answers null all the same.
    EXPECT_TRUE(ZTParserManager::getValueForkey(QStringLiteral("OK"), {QStringLiteral("Button")}, QStringLiteral("Same")).isNull());
    EXPECT_TRUE(ZTParserManager::getValuesForKey(QStringLiteral("Button"), QStringLiteral("Same")).isEmpty());

    // Clearing frees the identifier. The second file, ignored before, can now be parsed and kept,
    // which shows that the first one won by order and not by content.
    ZTParserManager::clearCache();
    EXPECT_FALSE(ZTParserManager::isExistWithParserIdentifier(QStringLiteral("Same")));
    ASSERT_TRUE(ZTParserManager::parseWithFilePath(fixture(QStringLiteral("duplicates/second/Same.xml"))));
    EXPECT_EQ(ZTParserManager::getValueForKeywords(QStringLiteral("Button:OK"), QStringLiteral("Same")),
              QStringLiteral("from the second file"));
}

// A failed parse must not occupy the identifier: since the first entry wins, a broken file could
// otherwise block a good one of the same name.
TEST(ZTParserManager, FailedParseCachesNothing)
{
    platform::Error error;
    EXPECT_FALSE(ZTParserManager::parseWithFilePath(fixture(QStringLiteral("parsing/Malformed.xml")), &error));
    EXPECT_EQ(error.domain, QStringLiteral("NSXMLParserErrorDomain"));
    EXPECT_FALSE(ZTParserManager::isExistWithParserIdentifier(QStringLiteral("Malformed")));
    // An unknown identifier gives a null pointer, so callers have to check before using the
    // result.
    EXPECT_EQ(ZTParserManager::getParserWithIdentifier(QStringLiteral("Malformed")), nullptr);
}

// --- Lang --------------------------------------------------------------------

TEST(Lang, ListsEveryXmlResourceButTheCustomEditionFile)
{
    useFixtureResources();
    testing::internal::CaptureStderr();
    const QStringList names = Lang::allLangNames();
    const std::string log = testing::internal::GetCapturedStderr();

    // ".XML" in capitals counts; the malformed file, CustomVersion.xml and
    // the text file do not. A sub-folder file is listed by its relative path.
    QStringList sorted = names;
    // The test does not depend on the order in which files are listed, so it sorts a copy and
    // keeps the original for the comparison with the second call.
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("Caps"), QStringLiteral("English"), QStringLiteral("German"),
                                   QStringLiteral("Profiles"), QStringLiteral("Twin"), QStringLiteral("sub/Nested")}));
    // A file that fails to parse is logged by name and left out, while the other files are still
    // listed.
    EXPECT_NE(log.find("parse lang error :Broken.xml"), std::string::npos) << log;
    EXPECT_FALSE(ZTParserManager::isExistWithParserIdentifier(QStringLiteral("CustomVersion")));
    // The sub-folder file is cached under its bare base name.
    EXPECT_TRUE(ZTParserManager::isExistWithParserIdentifier(QStringLiteral("Nested")));
    EXPECT_EQ(ZTParserManager::getValueForKeywords(QStringLiteral("Button:OK"), QStringLiteral("Caps")),
              QStringLiteral("Caps okay"));

    // Built once: a second call neither re-parses nor logs.
    testing::internal::CaptureStderr();
    // Compared unsorted on purpose: the second call has to give the same names in the same order.
    EXPECT_EQ(Lang::allLangNames(), names);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Checks the item list first and then the QMenu, both against titles worked out from the actual
// list order, so the test holds for whatever order the files come in.
TEST(Lang, MenuHasOneItemPerDisplayNameInListOrder)
{
    useFixtureResources();
    const QStringList names = Lang::allLangNames();
    // Expected: the display names of the listed languages in list order; files
    // without one (Profiles) and the sub-folder file (its listed name is not an
    // identifier) get none.
    QStringList expectedTitles;
    // Two files share the display name "Deutsch", and both get an item. The six listed names
    // therefore give four titles: English, Capitals and Deutsch twice.
    for (const QString& name : names) {
        if (name == QLatin1String("English"))
            expectedTitles << QStringLiteral("English");
        else if (name == QLatin1String("German") || name == QLatin1String("Twin"))
            expectedTitles << QStringLiteral("Deutsch");
        else if (name == QLatin1String("Caps"))
            expectedTitles << QStringLiteral("Capitals");
    }
    const QList<Lang::MenuItem> items = Lang::langMenuItems();
    QStringList titles;
    for (const Lang::MenuItem& item : items) {
        titles << item.title;
        // English is the one language with a picture beside its file; the others must give an
        // empty path and not the path of a picture that does not exist.
        if (item.title == QLatin1String("English"))
            EXPECT_EQ(item.imagePath, fixture(QStringLiteral("resources/English.png")));
        else
            EXPECT_TRUE(item.imagePath.isEmpty()) << item.title.toStdString();
    }
    EXPECT_EQ(titles, expectedTitles);

    QMenu* menu = Lang::langMenu();
    ASSERT_NE(menu, nullptr);
    QStringList menuTitles;
    for (QAction* action : menu->actions()) {
        menuTitles << action->text();
        EXPECT_TRUE(action->shortcut().isEmpty());
        // Reads as "no icon exactly when the text is not English". For "English" the right side is
        // false, so an icon must be there; for "Capitals" it is true, so there must be none.
        EXPECT_EQ(action->icon().isNull(), action->text() != QLatin1String("English"));
    }
    EXPECT_EQ(menuTitles, expectedTitles);
    // The same pointer comes back, so callers share one menu and a change made by one is seen by
    // the others.
    EXPECT_EQ(Lang::langMenu(), menu);
}

// Nothing is stored beforehand, so this runs in the default language and repeats the parser's key
// rules through Lang.
TEST(Lang, LooksUpInTheStoredLanguage)
{
    useFixtureResources();
    // Default language "English".
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:OK")), QStringLiteral("Okay"));
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:Any:OK")), QStringLiteral("Okay"));
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("ButtonOK")).isNull());
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Button:")).isNull());
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral(":OK")).isNull());
    // Duplicate Comm elements: the second wins whole; the attribute-less third changes nothing.
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Comm:Record")), QStringLiteral("Second record"));
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Comm:Exit")), QStringLiteral("Quit"));
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Comm:Stop")).isNull());
    // Nesting carries no meaning.
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Inner:Deep")), QStringLiteral("deep text"));
    const QString empty = Lang::LangWithKeys(QStringLiteral("Empty:Value"));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Lang, ReadsTheStoredLanguageOnceAtTheFirstLookUp)
{
    useFixtureResources();
    // This must come before the first look-up, which reads the setting and keeps it; the second
    // call below comes too late to matter.
    AppSettings::setClientLanguage(QStringLiteral("German"));
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:OK")), QStringLiteral("In Ordnung"));
    // Only a switch changes the current language afterwards.
    AppSettings::setClientLanguage(QStringLiteral("English"));
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:OK")), QStringLiteral("In Ordnung"));
}

TEST(Lang, CurrentLanguageWithoutFileFindsNothing)
{
    useFixtureResources();
    // Stored before the first look-up, so the name without a file really becomes the current
    // language.
    AppSettings::setClientLanguage(QStringLiteral("Klingon"));
    // No fallback to English, nor to the key.
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Button:OK")).isNull());
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Brindleway:LangName")).isNull());
}

// The listed name keeps the folder while the cache uses the base name: "sub/Nested" against
// "Nested". The two never meet, so such a file appears in the list but cannot serve texts.
TEST(Lang, SubFolderFileIsListedButNotALanguage)
{
    useFixtureResources();
    ASSERT_TRUE(Lang::allLangNames().contains(QStringLiteral("sub/Nested")));
    // A switch by its listed name finds no file of that identifier.
    Lang::changeLangWithLang(QStringLiteral("sub/Nested"));
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Button:OK")).isNull());
    // Nor can it be chosen by its display name.
    Lang::changeLangWithLangName(QStringLiteral("Nested language"));
    // The setting still holds the name from the previous switch, which shows that the call by
    // display name changed nothing.
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("sub/Nested"));
}

TEST(Lang, SwitchByDisplayNameTakesTheFirstMatchAndTellsTheWindow)
{
    useFixtureResources();
    CountingListener listener;
    AppSettings::setMainWindow(&listener);

    // German and Twin have the same display name, so the earlier one in the list wins. With German
    // at index 2 and Twin at 4, the expected language is German and its text "In Ordnung"; in the
    // reverse order it is Twin with "Twin okay".
    const QStringList names = Lang::allLangNames();
    const qsizetype german = names.indexOf(QStringLiteral("German"));
    const qsizetype twin = names.indexOf(QStringLiteral("Twin"));
    ASSERT_GE(german, 0);
    ASSERT_GE(twin, 0);
    const QString first = german < twin ? QStringLiteral("German") : QStringLiteral("Twin");
    const QString firstText = german < twin ? QStringLiteral("In Ordnung") : QStringLiteral("Twin okay");

    Lang::changeLangWithLangName(QStringLiteral("Deutsch"));
    // The setting receives the language's listed name, not the display name that was passed in.
    EXPECT_EQ(AppSettings::ClientLanguage(), first);
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:OK")), firstText);
    EXPECT_EQ(listener.calls, 1);
    // Taken inside the callback: the old language's text here would mean that the window was told
    // before the switch was finished.
    EXPECT_EQ(listener.languageSeen, firstText);

    // No language has that display name (the match is exact): nothing changes.
    Lang::changeLangWithLangName(QStringLiteral("deutsch"));
    Lang::changeLangWithLangName(QStringLiteral("Nobody"));
    Lang::changeLangWithLangName(QString());
    EXPECT_EQ(AppSettings::ClientLanguage(), first);
    // Still one call after three refused names, so a refused switch does not make the window
    // relabel itself.
    EXPECT_EQ(listener.calls, 1);

    Lang::changeLangWithLangName(QStringLiteral("Capitals"));
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("Caps"));
    EXPECT_EQ(listener.languageSeen, QStringLiteral("Caps okay"));
    EXPECT_EQ(listener.calls, 2);

    // The listener is a local variable, so it has to be unregistered before it goes out of scope,
    // or the settings would keep a dangling pointer.
    AppSettings::setMainWindow(nullptr);
}

// Unlike the switch by display name, this one does not look for the language first: a name without
// a file is stored and announced, and look-ups then find nothing.
TEST(Lang, SwitchByLanguageNameIsUnchecked)
{
    useFixtureResources();
    CountingListener listener;
    AppSettings::setMainWindow(&listener);

    Lang::changeLangWithLang(QStringLiteral("German"));
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("German"));
    EXPECT_EQ(listener.languageSeen, QStringLiteral("In Ordnung"));

    Lang::changeLangWithLang(QStringLiteral("NoSuchLanguage"));
    EXPECT_EQ(AppSettings::ClientLanguage(), QStringLiteral("NoSuchLanguage"));
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Button:OK")).isNull());
    // The second switch notified the window as well, although it led to a language without texts.
    EXPECT_EQ(listener.calls, 2);

    AppSettings::setMainWindow(nullptr);
}

TEST(Lang, MissingResourceFolderLeavesTheListUnbuilt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Only the path is set here; the folder itself is created further down, so the first calls
    // meet a folder that does not exist.
    const QString resources = folder.filePath(QStringLiteral("resources"));
    qputenv("REELWRIGHT_RESOURCES", resources.toUtf8());

    // An empty result from a missing folder must not be kept as the finished list, or the calls
    // after the copy would still find nothing.
    EXPECT_TRUE(Lang::allLangNames().isEmpty());
    EXPECT_TRUE(Lang::LangWithKeys(QStringLiteral("Button:OK")).isNull());

    // The folder appears: the next allLangNames builds the list.
    ASSERT_TRUE(QDir().mkpath(resources));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("resources/English.xml")), resources + QStringLiteral("/English.xml")));
    EXPECT_EQ(Lang::allLangNames(), QStringList{QStringLiteral("English")});
    // The same key that gave null above now succeeds, without a switch or a restart: the earlier
    // failed look-up was not remembered either.
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:OK")), QStringLiteral("Okay"));
}

// Four threads look up one key without pause while the main thread switches languages. Any answer
// has to come from one language or the other, never from a half-done switch.
TEST(Lang, LookUpsFromOtherThreadsWhileSwitching)
{
    useFixtureResources();
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        // The threads capture the local variables by reference, so they have to be joined before
        // the test returns.
        readers.emplace_back([&] {
            while (!stop) {
                const QString text = Lang::LangWithKeys(QStringLiteral("Button:OK"));
                // A null text also counts as unexpected, so a moment without any current language
                // would be noticed. Failures are counted and asserted later on the main thread.
                if (text != QLatin1String("Okay") && text != QLatin1String("In Ordnung"))
                    ++unexpected;
            }
        });
    }
    // Even numbers switch to German and odd ones to English. The last is 199, so the loop ends in
    // English, and the final look-up expects "Okay".
    for (int i = 0; i < 200; ++i)
        Lang::changeLangWithLang(i % 2 ? QStringLiteral("English") : QStringLiteral("German"));
    // Set after the last switch, so the readers run during the whole loop; join() then waits until
    // the counter is final.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(Lang::LangWithKeys(QStringLiteral("Button:OK")), QStringLiteral("Okay"));
}

TEST(Lang, LanguageCodes)
{
    // Names are matched with case, and whatever is not matched gives "en": "German" gives "de",
    // but "german", "GERMAN", the empty name and "Klingon" all give "en". Portuguese and
    // PortugueseBrazil share one code.
    const std::pair<const char*, const char*> table[] = {
        {"ChineseSimplified", "hk"}, {"ChineseTraditional", "tw"}, {"Czech", "cz"},   {"Danish", "dk"},
        {"Dutch", "nl"},             {"Finnish", "fi"},            {"French", "fr"},  {"German", "de"},
        {"Greek", "gr"},             {"Hungarian", "hu"},          {"Italian", "it"}, {"Japanese", "jp"},
        {"Norwegian", "no"},         {"Polish", "pl"},             {"Portuguese", "br"},
        {"PortugueseBrazil", "br"},  {"Spanish", "es"},            {"Swedish", "se"}, {"Turkish", "tr"},
        {"English", "en"},           {"german", "en"},             {"GERMAN", "en"},  {"", "en"},
        {"Klingon", "en"},
    };
    for (const auto& [name, code] : table)
        EXPECT_EQ(Lang::GetLanguageCodeWithLanguageName(QString::fromUtf8(name)), QString::fromUtf8(code)) << name;
}
