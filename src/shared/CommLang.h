#pragma once
// Texts and codes of the common framework.
// Thread-safe.

#include <QString>

class CommLang {
public:
    CommLang() = delete;

    // The menu title for "Tutorial", "Forum", "Help" or "Support"; a null
    // text for any other name.
    static QString GetCommLang(const QString& name);

    // The language code (as web services take it) for one of the program's
    // language names ("English", "German", "ChineseSimplified", ...); "en"
    // for a name it does not know.
    static QString GetLangCode(const QString& language);
};
