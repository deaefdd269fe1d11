/*
 * Runs ICU regular expressions over QString. The searching functions go through withMatcher,
 * directly or by way of allMatches, and it takes the compiled pattern from a cache shared by all
 * threads, while the matcher belongs to one call. A pattern that does not compile is logged and
 * then behaves like one that matches nothing: no match, an empty list, or the text unchanged.
 * Offsets and lengths count UTF-16 units in both ICU and QString, so they need no conversion.
 */
#include "platform/IcuRegex.h"

#include "platform/SystemLog.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace platform::IcuRegex {
namespace {

using PatternPtr = std::shared_ptr<const icu::RegexPattern>;

// Bounds the cache: callers build most patterns from constants, but a few
// are made from data, and those must not grow the cache without end.
constexpr qsizetype kMaxCachedPatterns = 512;

struct PatternCache {
    std::mutex mutex; // guards patterns
    // Keyed by case flag + pattern; an invalid pattern is kept as a null
    // pointer so that it is logged only once.
    QHash<QString, PatternPtr> patterns;
};

PatternCache& cache()
{
    static PatternCache instance;
    return instance;
}

// Views the QString's UTF-16 without copying; the QString must outlive it.
icu::UnicodeString aliasOf(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

QString toQString(const icu::UnicodeString& text)
{
    // The buffer need not end in a zero, hence the explicit length; the QString copies the units
    // and so outlives the argument.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The caller gets a share in the pattern, so it stays usable even if another thread empties the
// cache meanwhile. Null means that the pattern is invalid.
PatternPtr compiled(const QString& pattern, RegexCase matching)
{
    const bool insensitive = matching == RegexCase::Insensitive;
    // The prefix keeps the two case modes of one pattern apart: "a" is stored as "s:a" or "i:a".
    const QString key = (insensitive ? QStringLiteral("i:") : QStringLiteral("s:")) + pattern;
    PatternCache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        const auto found = c.patterns.constFind(key);
        if (found != c.patterns.constEnd())
            return *found;
    }

    // Compile outside the lock; two threads racing on one new pattern both
    // compile it and the first stored copy wins.
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    // Copies the units, unlike aliasOf, because a cached pattern can outlive the caller's QString.
    const icu::UnicodeString source(reinterpret_cast<const UChar*>(pattern.utf16()),
                                    static_cast<int32_t>(pattern.size()));
    PatternPtr result(icu::RegexPattern::compile(source, insensitive ? static_cast<uint32_t>(UREGEX_CASE_INSENSITIVE) : 0u,
                                                 parseError, status));
    if (U_FAILURE(status))
        result.reset();

    std::lock_guard<std::mutex> lock(c.mutex);
    // Another thread may have stored the pattern between the two locks. Taking its copy also keeps
    // an invalid pattern from being logged by both.
    const auto found = c.patterns.constFind(key);
    if (found != c.patterns.constEnd())
        return *found;
    // A full cache is emptied whole: the 513th pattern drops the other 512 and is then the only
    // entry. An invalid pattern dropped this way is logged again at its next use.
    if (c.patterns.size() >= kMaxCachedPatterns)
        c.patterns.clear();
    c.patterns.insert(key, result);
    // The cache's mutex is still held here, so the logging must not itself use a pattern from this
    // cache.
    if (!result) {
        systemLog(QStringLiteral("regular expression does not compile (%1 at offset %2): %3")
                      .arg(QString::fromLatin1(u_errorName(status)))
                      .arg(parseError.offset)
                      .arg(pattern),
                  LogLevel::Warning);
    }
    return result;
}

// captures gets one entry per group, with the whole match at index 0, so an index is always the
// group's number.
RegexMatch currentMatch(const icu::RegexMatcher& matcher, const QString& text)
{
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = matcher.groupCount();
    for (int32_t group = 0; group <= groups; ++group) {
        // ICU functions do nothing when handed a failed status, so one bad group would spoil the
        // following ones without this reset.
        status = U_ZERO_ERROR;
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        // A group that took no part has start -1 and becomes a null text: "(a)|(b)" on "b" gives
        // "b", null, "b". A group that matched an empty range gets an empty text that is not null,
        // so callers can tell the two apart.
        if (U_FAILURE(status) || start < 0 || end < start) {
            match.captures.append(QString());
            continue;
        }
        if (group == 0) {
            match.start = start;
            match.length = end - start;
        }
        // mid() of an empty range is an empty, non-null text.
        QString piece = text.mid(start, end - start);
        if (piece.isNull())
            piece = QStringLiteral("");
        match.captures.append(piece);
    }
    return match;
}

// Runs fn(matcher) with a matcher over text; false when the pattern is invalid.
template <typename Fn>
bool withMatcher(const QString& text, const QString& pattern, RegexCase matching, Fn&& fn)
{
    const PatternPtr compiledPattern = compiled(pattern, matching);
    if (!compiledPattern)
        return false;
    // The matcher refers to this alias and to the pattern without copying them, so both locals
    // must live until fn has returned.
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiledPattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return false;
    fn(*matcher);
    return true;
}

} // namespace

bool isValid(const QString& pattern, RegexCase matching) { return compiled(pattern, matching) != nullptr; }

// No result stands for an invalid pattern as well as for no match; isValid tells them apart.
std::optional<RegexMatch> firstMatch(const QString& text, const QString& pattern, RegexCase matching)
{
    std::optional<RegexMatch> result;
    withMatcher(text, pattern, matching, [&](icu::RegexMatcher& matcher) {
        if (matcher.find())
            result = currentMatch(matcher, text);
    });
    return result;
}

QList<RegexMatch> allMatches(const QString& text, const QString& pattern, RegexCase matching)
{
    QList<RegexMatch> result;
    withMatcher(text, pattern, matching, [&](icu::RegexMatcher& matcher) {
        // ICU's find() steps past an empty match by itself.
        while (matcher.find())
            result.append(currentMatch(matcher, text));
    });
    return result;
}

QStringList allMatchTexts(const QString& text, const QString& pattern, RegexCase matching)
{
    QStringList result;
    for (const RegexMatch& match : allMatches(text, pattern, matching))
        result.append(match.captured(0));
    return result;
}

bool matchesEntirely(const QString& text, const QString& pattern, RegexCase matching)
{
    bool result = false;
    withMatcher(text, pattern, matching, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        // matches() must cover the whole text, where find() takes any part: "[0-9]+" on "12a" is
        // false here, though firstMatch finds "12".
        result = matcher.matches(status) && U_SUCCESS(status);
    });
    return result;
}

QString replaceAll(const QString& text, const QString& pattern, const QString& replacement, RegexCase matching)
{
    QString result = text;
    withMatcher(text, pattern, matching, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        // ICU reads "$1" in the replacement as group 1 and a backslash as an escape, so a literal
        // dollar sign needs a backslash before it. A reference to a group the pattern lacks fails,
        // and the text comes back unchanged.
        const icu::UnicodeString replaced = matcher.replaceAll(aliasOf(replacement), status);
        if (U_SUCCESS(status))
            result = toQString(replaced);
        else
            systemLog(QStringLiteral("regular expression replacement failed (%1): %2")
                          .arg(QString::fromLatin1(u_errorName(status)), replacement),
                      LogLevel::Warning);
    });
    return result;
}

QStringList split(const QString& text, const QString& pattern, RegexCase matching)
{
    QStringList pieces;
    qsizetype from = 0;
    for (const RegexMatch& match : allMatches(text, pattern, matching)) {
        // Empty matches inside the text do split: an empty pattern on "abc" matches at 0, 1, 2 and
        // 3, the first and last are skipped, and the pieces are "a", "b" and "c".
        if (match.length == 0 && (match.start == 0 || match.start == text.size()))
            continue; // an empty match at either end splits nothing off
        pieces.append(text.mid(from, match.start - from));
        from = match.start + match.length;
    }
    // The rest is added even when it is empty, so "a,,b," split at "," gives "a", "", "b" and "",
    // and a text without a match comes back as the only piece.
    pieces.append(text.mid(from));
    return pieces;
}

} // namespace platform::IcuRegex
