#pragma once
// First-match and all-matches searches, case-sensitive, with ICU patterns;
// the converter reads ffmpeg's format information with them.
//
// Thread-safe: no state (compiled patterns are cached by the regex layer).

#include <QString>
#include <QStringList>
#include <optional>

class RegexMethod {
public:
    RegexMethod() = delete;

    // The first whole match; "" when there is none.
    static QString regexGetStringFromString(const QString& text, const QString& pattern);
    // Every whole match in order; absent when there is none.
    static std::optional<QStringList> regexGetArrayFromString(const QString& text, const QString& pattern);
};
