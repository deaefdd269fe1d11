/*
 * Passes both searches to the ICU layer and turns a missing match into each method's own empty
 * answer.
 */
#include "shared/RegexMethod.h"

#include "platform/IcuRegex.h"

QString RegexMethod::regexGetStringFromString(const QString& text, const QString& pattern)
{
    const std::optional<platform::RegexMatch> match = platform::IcuRegex::firstMatch(text, pattern);
    return match ? match->captured(0) : QStringLiteral("");
}

std::optional<QStringList> RegexMethod::regexGetArrayFromString(const QString& text, const QString& pattern)
{
    const QStringList matches = platform::IcuRegex::allMatchTexts(text, pattern);
    // Callers thus never receive an empty list: a present one holds at least one match.
    if (matches.isEmpty())
        return std::nullopt;
    return matches;
}
