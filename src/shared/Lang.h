#pragma once

// The interface texts: every user-visible text is looked up by a language key
// ("Section:Key", e.g. "Button:OK") in the language file of the language the
// user chose (the setting ClientLanguage). Class-level operations only.
//
// The language files are the XML files among the resources; each is parsed
// once per process, on first use, and kept (ZTParserManager). A miss answers
// a null QString: there is no fallback to another language or to the key.
//
// Thread-safe: the language list, the menu items and the current language
// name are guarded by one mutex, so look-ups from worker threads may run
// while the preferences sheet switches the language. langMenu() (a QMenu,
// defined in LangMenu.cpp) is main thread only.

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

class QMenu;

class Lang {
public:
    Lang() = delete;

    // One entry of the language menu: the language's display name and the
    // path of its image resource (empty when the resources have none).
    struct MenuItem {
        QString title;
        QString imagePath;
        bool operator==(const MenuItem&) const = default;
    };

    // Builds the language list and the menu items when the list does not
    // exist yet. Runs by itself before the first use of any other operation.
    static void initialize();

    // The text of a language key in the current language, or a null QString.
    static QString LangWithKeys(const QString& key);
    // The key's text in each language that has one, the current language first.
    static QStringList LangWithKeysInEveryLanguage(const QString& key);

    // The language menu: one item per language with a display name, in list
    // order, titled with it; no action. Owned by Lang. Main thread only.
    static QMenu* langMenu();
    // What the language menu holds, without Widgets.
    static QList<MenuItem> langMenuItems();
    // The language names (relative path of each parsed file without its
    // extension), in the order the files were found.
    static QStringList allLangNames();

    // Switches to the first language whose display name equals displayName;
    // nothing changes when none does.
    static void changeLangWithLangName(const QString& displayName);
    // Switches to the language of that name, without checking it has a file.
    static void changeLangWithLang(const QString& languageName);

    // Two-letter code of a language name ("German" -> "de"); any name not in
    // the table (the match is case-sensitive) gives "en".
    static QString GetLanguageCodeWithLanguageName(const QString& languageName);

    // How dates and numbers are written in the chosen language: the user's
    // own locale when it is of that language (so its country's forms stay),
    // else the language's usual one; English for a language not known.
    static QLocale locale();
};
