#pragma once
// Regular expressions in ICU syntax over the UTF-16 text of a QString.
// Positions and lengths are in UTF-16 code units, as QString counts them.
//
// Compiled patterns are cached (an ICU RegexPattern is immutable and may be
// shared between threads); every call makes its own matcher. A pattern that
// does not compile matches nothing and is written to the system log once.
//
// Thread-safe: every function may be called from any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

enum class RegexCase { Sensitive, Insensitive };

struct RegexMatch {
    qsizetype start = 0;  // of the whole match
    qsizetype length = 0; // of the whole match
    // captures[0] is the whole match, captures[i] group i; a group that took
    // no part in the match is a null QString.
    QStringList captures;

    QString captured(int group = 0) const { return captures.value(group); }
};

namespace IcuRegex {

// True when the pattern compiles.
bool isValid(const QString& pattern, RegexCase matching = RegexCase::Sensitive);

// The first match anywhere in the text.
std::optional<RegexMatch> firstMatch(const QString& text, const QString& pattern,
                                     RegexCase matching = RegexCase::Sensitive);

// Every match in order, searched over the whole text (a search goes on after
// the end of the previous match; an empty match moves on by one character).
QList<RegexMatch> allMatches(const QString& text, const QString& pattern,
                             RegexCase matching = RegexCase::Sensitive);

// The whole-match texts (capture 0) of allMatches().
QStringList allMatchTexts(const QString& text, const QString& pattern,
                          RegexCase matching = RegexCase::Sensitive);

// True when the pattern matches the entire text (not just a part of it).
bool matchesEntirely(const QString& text, const QString& pattern,
                     RegexCase matching = RegexCase::Sensitive);

// Every match replaced; the replacement uses ICU's syntax ("$1" for group 1,
// "\$" for a dollar sign). An invalid pattern or replacement leaves the text
// as it is.
QString replaceAll(const QString& text, const QString& pattern, const QString& replacement,
                   RegexCase matching = RegexCase::Sensitive);

// The pieces of the text between the matches (empty pieces kept). A text
// without a match, or an invalid pattern, gives the text alone.
QStringList split(const QString& text, const QString& pattern,
                  RegexCase matching = RegexCase::Sensitive);

} // namespace IcuRegex
} // namespace platform
