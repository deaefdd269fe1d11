/*
 * Keeps parsed files in a shared list and finds them by identifier. A file is parsed into a
 * private object first and becomes visible to other threads only once it is added under the lock.
 */
#include "shared/ZTParserManager.h"

#include <QMutex>
#include <QMutexLocker>
#include <vector>

namespace {

// Guards cache. Parsing happens outside the lock; only keeping takes it.
QMutex cacheMutex;
// Shared ownership lets a parser already handed out survive clearCache().
std::vector<std::shared_ptr<const XMLParser>> cache;

// The caller must hold cacheMutex; locking it again here would deadlock, as it is not recursive.
std::shared_ptr<const XMLParser> findLocked(const QString& identifier)
{
    for (const auto& parser : cache)
        if (parser->identifiter() == identifier)
            return parser;
    return nullptr;
}

} // namespace

bool ZTParserManager::parseWithFilePath(const QString& path, platform::Error* error)
{
    auto parser = std::make_shared<XMLParser>();
    if (!parser->parseWithFilePath(path, error))
        return false;
    QMutexLocker lock(&cacheMutex);
    // Tested under the same lock as the insertion, so two threads parsing files of the same
    // identifier cannot both add one.
    if (!findLocked(parser->identifiter()))
        cache.push_back(std::move(parser));
    return true;
}

QString ZTParserManager::getValueForKeywords(const QString& key, const QString& parserIdentifier)
{
    const auto parser = getParserWithIdentifier(parserIdentifier);
    // Runs after the lock is released; the local shared pointer keeps the parser alive meanwhile.
    return parser ? parser->getValueForKeywords(key) : QString();
}

std::shared_ptr<const XMLParser> ZTParserManager::getParserWithIdentifier(const QString& parserIdentifier)
{
    QMutexLocker lock(&cacheMutex);
    return findLocked(parserIdentifier);
}

bool ZTParserManager::isExistWithParserIdentifier(const QString& parserIdentifier)
{
    return getParserWithIdentifier(parserIdentifier) != nullptr;
}

void ZTParserManager::clearCache()
{
    QMutexLocker lock(&cacheMutex);
    cache.clear();
    cache.shrink_to_fit();
}

QString ZTParserManager::getValueForKey(const QString&, const QString&) { return QString(); }

QString ZTParserManager::getValueForkey(const QString&, const QStringList&, const QString&) { return QString(); }

QStringList ZTParserManager::getValuesForKey(const QString&, const QString&) { return QStringList(); }
