/*
 * Looks up menu titles and language codes in two constant tables, each built on first use. An
 * unknown title name gives a null text, whereas an unknown language still gives a usable code.
 */
#include "shared/CommLang.h"

#include "shared/Lang.h"

#include <QHash>

QString CommLang::GetCommLang(const QString& name)
{
    struct Title {
        const char* languageKey;
        QString fallback;
    };
    // Holds the lookup keys and fallbacks, not the translated texts. The translation is asked for
    // on each call, so a title is not frozen in the language of the first call.
    static const QHash<QString, Title> titles{
        {QStringLiteral("Tutorial"), {"CommLang:Tutorial", QStringLiteral("Online Tutorial")}},
        {QStringLiteral("Forum"), {"CommLang:Forum", QStringLiteral("Forum")}},
        {QStringLiteral("Help"), {"CommLang:Help", QStringLiteral("Help")}},
        {QStringLiteral("Support"), {"CommLang:Support", QStringLiteral("Support")}},
    };
    const auto known = titles.constFind(name);
    if (known == titles.constEnd())
        return {};
    // The language file's text when it has one, else the framework's own.
    const QString translated = Lang::LangWithKeys(QString::fromLatin1(known->languageKey));
    // An empty translation counts as missing, so a known name does not produce a blank menu title.
    return translated.isEmpty() ? known->fallback : translated;
}

QString CommLang::GetLangCode(const QString& language)
{
    // Names are matched exactly, including case: "German" gives "de", but "german" is not found
    // and gives "en". Variants of one language have separate names, as "Portuguese" gives "pt-PT"
    // and "PortugueseBrazil" gives "pt-BR".
    static const QHash<QString, QString> codes{
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},
        {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Italian"), QStringLiteral("it")},
        {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Portuguese"), QStringLiteral("pt-PT")},
        {QStringLiteral("PortugueseBrazil"), QStringLiteral("pt-BR")},
        {QStringLiteral("Japanese"), QStringLiteral("ja")},
        {QStringLiteral("Korean"), QStringLiteral("ko")},
        {QStringLiteral("ChineseSimplified"), QStringLiteral("zh-CN")},
        {QStringLiteral("ChineseTraditional"), QStringLiteral("zh-TW")},
        {QStringLiteral("Russian"), QStringLiteral("ru")},
        {QStringLiteral("Polish"), QStringLiteral("pl")},
        {QStringLiteral("Czech"), QStringLiteral("cs")},
        {QStringLiteral("Danish"), QStringLiteral("da")},
        {QStringLiteral("Greek"), QStringLiteral("el")},
        {QStringLiteral("Swedish"), QStringLiteral("sv")},
        {QStringLiteral("Finnish"), QStringLiteral("fi")},
        {QStringLiteral("Norwegian"), QStringLiteral("no")},
        {QStringLiteral("Turkish"), QStringLiteral("tr")},
        {QStringLiteral("Arabic"), QStringLiteral("ar")},
    };
    return codes.value(language, QStringLiteral("en"));
}
