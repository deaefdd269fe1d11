#pragma once

// The process-wide cache of parsed language files, in the order they were
// parsed. Identifiers are unique: a file whose identifier is already cached
// is parsed but not kept, and look-ups keep using the first.
// Class-level operations only.
//
// Thread-safe: the cache is guarded by a mutex; cached parsers are never
// changed after they are kept, so a returned parser may be read freely.

#include "platform/Error.h"
#include "shared/XMLParser.h"

#include <QString>
#include <QStringList>
#include <memory>

class ZTParserManager {
public:
    ZTParserManager() = delete;

    // Parses the file with a new XMLParser and caches it unless its identifier
    // is cached already. True when the parse succeeded (also when not kept).
    static bool parseWithFilePath(const QString& path, platform::Error* error = nullptr);

    // The text of a language key in the file of that identifier, or null.
    static QString getValueForKeywords(const QString& key, const QString& parserIdentifier);
    // The first cached parser with exactly that identifier, or nullptr.
    static std::shared_ptr<const XMLParser> getParserWithIdentifier(const QString& parserIdentifier);
    static bool isExistWithParserIdentifier(const QString& parserIdentifier);
    static void clearCache();

    // Kept for callers of the older look-ups; they always answer nothing.
    static QString getValueForKey(const QString& key, const QString& parserIdentifier);
    static QString getValueForkey(const QString& key, const QStringList& superKeys, const QString& parserIdentifier);
    static QStringList getValuesForKey(const QString& key, const QString& parserIdentifier);
};
