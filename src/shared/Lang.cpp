/*
 * Finds the language files among the resources, keeps their names and menu titles, and answers
 * text look-ups in the current language through ZTParserManager. Public operations first run a
 * one-time build; the list, the menu items and the current language then live in file-wide state
 * under one mutex. The current language is read from the settings at the first look-up and
 * replaced by a switch, which stores the choice, updates the state and then announces the change.
 * Calls into the settings store are made with the mutex released.
 */
#include "shared/Lang.h"

#include "platform/BundleInfo.h"
#include "platform/SystemLog.h"
#include "shared/AppSettings.h"
#include "shared/ZTParserManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <mutex>
#include <optional>

namespace {

const QString kDisplayNameKey = QStringLiteral("Brindleway:LangName");
const QString kCustomEditionFile = QStringLiteral("CustomVersion.xml");

// Guards everything below. Look-ups come from worker threads while the
// preferences sheet may switch the language on the main thread.
QMutex stateMutex;
// Unset differs from empty: a resources folder without language files yields an empty list that is
// final, while a missing folder leaves this unset and the build can be tried again.
std::optional<QStringList> languageList;  // unset until a build succeeds
// May be shorter than the language list, since a file without a display name is listed but gets no
// menu item.
QList<Lang::MenuItem> menuItems;
std::optional<QString> currentLanguage;   // unset until the first look-up

std::once_flag automaticInitialization;

// The relative path without its last extension ("sub/Name.xml" -> "sub/Name").
QString withoutExtension(const QString& relativePath)
{
    // For "sub/Name.xml" the slash is at 3 and the dot at 8, so the first 8 characters stay. For
    // "sub/.xml" the dot is at 4, which is slash + 1, and the path is returned whole. Without a
    // slash the index is -1, and the same test holds.
    const int slash = relativePath.lastIndexOf(QLatin1Char('/'));
    const int dot = relativePath.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no dot in the last component, or a leading one
        return relativePath;
    return relativePath.left(dot);
}

// Builds the list and menu items unless the list exists. Holds the state lock
// throughout, so nobody sees a half-built list.
void buildLocked()
{
    // The caller must already hold stateMutex. It is not recursive, so nothing called from here
    // may come back into a Lang operation that locks it.
    if (languageList)
        return;
    menuItems.clear();

    const QString resources = platform::BundleInfo::resourcesPath();
    if (resources.isEmpty() || !QFileInfo(resources).isDir())
        return; // tried again by the next langMenu or allLangNames

    const QDir root(resources);
    QStringList names;
    // The iterator does not sort, so the order of the list and the menu is whatever the file
    // system delivers.
    QDirIterator it(resources, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        if (!relative.toLower().contains(QLatin1String(".xml")))
            continue;
        // Compared as a relative path, so only the file directly in the resources folder is left
        // out, not one of the same name in a subfolder.
        if (relative == kCustomEditionFile)
            continue;
        // A file that fails to parse is logged and left out; the remaining languages still load.
        if (!ZTParserManager::parseWithFilePath(root.filePath(relative))) {
            platform::systemLog(QStringLiteral("parse lang error :%1").arg(relative), platform::LogLevel::Warning);
            continue;
        }
        const QString name = withoutExtension(relative);
        names.append(name);
        const QString displayName = ZTParserManager::getValueForKeywords(kDisplayNameKey, name);
        if (!displayName.isEmpty())
            menuItems.append({displayName, platform::BundleInfo::pathForResource(name, QStringLiteral("png"))});
    }
    // Assigned last, because a set list is what marks the build as done.
    languageList = names;
}

// The current language's name, taken from the settings at the first use.
QString currentLanguageName()
{
    {
        QMutexLocker lock(&stateMutex);
        if (currentLanguage)
            return *currentLanguage;
    }
    // Read outside the lock: the settings store may itself look texts up.
    const QString stored = AppSettings::ClientLanguage();
    QMutexLocker lock(&stateMutex);
    // Checked again because another thread may have looked up or switched the language while the
    // lock was free; its value must not be overwritten by the older one read above.
    if (!currentLanguage)
        currentLanguage = stored;
    return *currentLanguage;
}

void initializeOnce()
{
    // The flag is used up even when the resources folder was missing. That is why initialize,
    // langMenuItems and allLangNames call buildLocked again; once the list exists, the extra call
    // returns at once.
    std::call_once(automaticInitialization, [] {
        QMutexLocker lock(&stateMutex);
        buildLocked();
    });
}

// Stores the language, takes the stored value as the current one and lets the
// settings store relay the change. The lock is not held across the calls out.
void switchTo(const QString& languageName)
{
    AppSettings::setClientLanguage(languageName);
    // Read back instead of reusing the argument, so that the current language matches what the
    // settings store reports.
    const QString stored = AppSettings::ClientLanguage();
    {
        QMutexLocker lock(&stateMutex);
        currentLanguage = stored;
    }
    // Comes after the new value is in place, so that look-ups made in response to the change
    // already get the new language.
    AppSettings::languageIsChanged();
}

} // namespace

void Lang::initialize()
{
    initializeOnce();
    QMutexLocker lock(&stateMutex);
    buildLocked();
}

QString Lang::LangWithKeys(const QString& key)
{
    initializeOnce();
    return ZTParserManager::getValueForKeywords(key, currentLanguageName());
}

QStringList Lang::LangWithKeysInEveryLanguage(const QString& key)
{
    QStringList texts;
    const QString current = LangWithKeys(key);
    if (!current.isNull())
        texts << current;
    for (const QString& language : allLangNames()) {
        const QString text = ZTParserManager::getValueForKeywords(key, language);
        // Equal texts are kept once: if three languages all say "OK", the list holds a single
        // "OK". The current language's own text is dropped here the same way, having been added
        // first.
        if (!text.isNull() && !texts.contains(text))
            texts << text;
    }
    return texts;
}

QList<Lang::MenuItem> Lang::langMenuItems()
{
    initializeOnce();
    QMutexLocker lock(&stateMutex);
    buildLocked();
    return menuItems;
}

QStringList Lang::allLangNames()
{
    initializeOnce();
    QMutexLocker lock(&stateMutex);
    buildLocked();
    return languageList.value_or(QStringList());
}

void Lang::changeLangWithLangName(const QString& displayName)
{
    initializeOnce();
    if (displayName.isNull())
        return;
    QStringList names;
    {
        QMutexLocker lock(&stateMutex);
        // Works on a copy so that the lock is free during the loop; switchTo takes the same mutex
        // and would deadlock if it were still held.
        names = languageList.value_or(QStringList());
    }
    for (const QString& name : names) {
        const QString text = ZTParserManager::getValueForKeywords(kDisplayNameKey, name);
        if (!text.isNull() && text == displayName) {
            switchTo(name);
            return;
        }
    }
}

void Lang::changeLangWithLang(const QString& languageName)
{
    initializeOnce();
    switchTo(languageName);
}

QString Lang::GetLanguageCodeWithLanguageName(const QString& languageName)
{
    initializeOnce();
    static const QHash<QString, QString> codes = {
        {QStringLiteral("ChineseSimplified"), QStringLiteral("hk")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("tw")},
        {QStringLiteral("Czech"), QStringLiteral("cz")},
        {QStringLiteral("Danish"), QStringLiteral("dk")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Finnish"), QStringLiteral("fi")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("Greek"), QStringLiteral("gr")},
        {QStringLiteral("Hungarian"), QStringLiteral("hu")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Japanese"), QStringLiteral("jp")},
        {QStringLiteral("Norwegian"), QStringLiteral("no")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("Portuguese"), QStringLiteral("br")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("br")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Swedish"), QStringLiteral("se")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
    };
    // "English" has no entry of its own and gets its code from this default.
    return codes.value(languageName, QStringLiteral("en"));
}

QLocale Lang::locale()
{
    static const QHash<QString, QString> locales = {
        {QStringLiteral("ChineseSimplified"), QStringLiteral("zh_CN")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("zh_TW")},
        {QStringLiteral("Czech"), QStringLiteral("cs_CZ")},
        {QStringLiteral("Danish"), QStringLiteral("da_DK")},
        {QStringLiteral("Dutch"), QStringLiteral("nl_NL")},
        {QStringLiteral("English"), QStringLiteral("en_US")},
        {QStringLiteral("Finnish"), QStringLiteral("fi_FI")},
        {QStringLiteral("French"), QStringLiteral("fr_FR")},
        {QStringLiteral("German"), QStringLiteral("de_DE")},
        {QStringLiteral("Greek"), QStringLiteral("el_GR")},
        {QStringLiteral("Hungarian"), QStringLiteral("hu_HU")},
        {QStringLiteral("Italian"), QStringLiteral("it_IT")},
        {QStringLiteral("Japanese"), QStringLiteral("ja_JP")},
        {QStringLiteral("Norwegian"), QStringLiteral("nb_NO")},
        {QStringLiteral("Polish"), QStringLiteral("pl_PL")},
        {QStringLiteral("Portuguese"), QStringLiteral("pt_PT")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("pt_BR")},
        {QStringLiteral("Spanish"), QStringLiteral("es_ES")},
        {QStringLiteral("Swedish"), QStringLiteral("sv_SE")},
        {QStringLiteral("Turkish"), QStringLiteral("tr_TR")},
    };
    initializeOnce();
    const QLocale chosen(locales.value(currentLanguageName(), QStringLiteral("en_US")));
    const QLocale own = QLocale::system();
    // Only the language is compared, not the country. With German chosen, a system locale of de_AT
    // is kept, while fr_FR gives way to de_DE.
    return own.language() == chosen.language() ? own : chosen;
}
