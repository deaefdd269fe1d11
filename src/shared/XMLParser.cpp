/*
 * Turns one XML file into a two-level table of texts. parseWithFilePath loads the document before
 * walking it, then feeds its elements to didStartElement, which fills m_table, and sets the
 * identifier last. A failed load therefore leaves an earlier table and identifier untouched, while
 * a second successful parse adds to the same table.
 */
#include "shared/XMLParser.h"

#include "platform/SystemLog.h"

#include <QFileInfo>
#include <QStringList>

namespace {

const QString kErrorDomain = QStringLiteral("NSXMLParserErrorDomain");
const QString kParseMessageKey = QStringLiteral("NSErrorParseMessage");

// Most parse errors carry no better code; the description says what happened.
constexpr qint64 kParseFailedCode = 1;

} // namespace

bool XMLParser::parseWithFilePath(const QString& path, platform::Error* error)
{
    platform::XmlDocument document;
    const platform::XmlDocument::LoadResult result = document.load(path);

    if (result.status == platform::XmlDocument::Status::CannotOpen) {
        platform::Error e;
        e.domain = kErrorDomain;
        e.code = -1;
        e.userInfo.insert(kParseMessageKey, QStringLiteral("init Parser failed"));
        platform::setError(error, e);
        return false;
    }
    if (result.status == platform::XmlDocument::Status::Malformed) {
        const platform::Error e = platform::Error::make(
            kErrorDomain, kParseFailedCode, QStringLiteral("The XML document could not be parsed."),
            result.errorText());
        platform::setError(error, e);
        platform::systemLog(e.localizedDescription(), platform::LogLevel::Error);
        platform::systemLog(e.localizedFailureReason(), platform::LogLevel::Error);
        return false;
    }

    document.forEachElement([this](const QString& name, const platform::XmlAttributes& attributes) {
        didStartElement(name, attributes);
    });
    parserDidEndDocument();
    // Only the last suffix is cut off, so "zh.Hans.xml" gives "zh.Hans".
    m_identifier = QFileInfo(path).completeBaseName();
    return true;
}

QString XMLParser::identifiter() const { return m_identifier; }

QString XMLParser::getValueForKeywords(const QString& key) const
{
    if (!key.contains(QLatin1Char(':')) || !m_table)
        return QString();
    // For "Menu:File:Open" the section is "Menu" and the entry is "Open"; the middle part is
    // ignored. "Menu:" looks for an entry with an empty name.
    const QStringList parts = key.split(QLatin1Char(':'));
    const auto section = m_table->constFind(parts.first());
    if (section == m_table->constEnd())
        return QString();
    const auto entry = section->constFind(parts.last());
    if (entry == section->constEnd())
        return QString();
    return *entry;
}

QString XMLParser::getValueForkey(const QString&) const
{
    // Every top-level entry is a section (a map), never a text.
    return QString();
}

void XMLParser::didStartElement(const QString& elementName, const platform::XmlAttributes& attributes)
{
    // Created before the attribute test, so even an element without attributes brings the table
    // into being.
    if (!m_table)
        m_table.emplace();
    if (attributes.isEmpty())
        return;
    QHash<QString, QString> section;
    for (const auto& [name, value] : attributes)
        section.insert(name, value);
    // The element name alone is the key, so nesting is not recorded and equal names at different
    // depths share one section.
    m_table->insert(elementName, section);
}

void XMLParser::parserDidEndDocument() {}
