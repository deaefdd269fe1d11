#pragma once

// One parsed language file: every element with attributes becomes a section
// (element name -> attribute name -> text); a later element of the same name
// replaces the earlier one whole, an element without attributes is ignored.
// The identifier is the file's base name ("English" for ".../English.xml").
//
// Not thread-safe while parsing; once parsed (as kept by ZTParserManager) it
// is only read, and const reads are safe from any thread.

#include "platform/Error.h"
#include "platform/XmlDocument.h"

#include <QHash>
#include <QString>
#include <optional>

class XMLParser {
public:
    // Parses the file at path. Fails when the file cannot be read (error:
    // "NSXMLParserErrorDomain", -1, "NSErrorParseMessage" = "init Parser
    // failed") or is malformed (the parser's message, also logged as two lines).
    bool parseWithFilePath(const QString& path, platform::Error* error = nullptr);

    // The file's base name; a null QString until a parse succeeds.
    QString identifiter() const;

    // "Section:Key" (with more parts, first and last): the text or null.
    QString getValueForKeywords(const QString& key) const;
    // A top-level entry that is a text; sections are never texts, so null.
    QString getValueForkey(const QString& key) const;

    // The reading callbacks: one per element start, then the end of the document.
    void didStartElement(const QString& elementName, const platform::XmlAttributes& attributes);
    void parserDidEndDocument();

private:
    QString m_identifier;
    // Created at the first element.
    std::optional<QHash<QString, QHash<QString, QString>>> m_table;
};
