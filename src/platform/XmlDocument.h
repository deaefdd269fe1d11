#pragma once
// Reading XML documents (over pugixml): load a file, walk its elements in
// document order, select nodes by XPath.
//
// Not thread-safe: one document per thread at a time. Distinct documents may
// be used on different threads.

#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

// Attributes in document order (name, value).
using XmlAttributes = QList<std::pair<QString, QString>>;

// A copy of one node of a document, as returned by XmlDocument::select.
// An element has its name, attributes, text (its own character data,
// concatenated) and element children; a selected attribute has its name and
// its value as text. Copies share their data until one is changed, and a
// node is taken apart without recursion, so a tree of any depth goes
// without exhausting the stack.
struct XmlNode {
    QString name;
    XmlAttributes attributes;
    QString text;
    QList<XmlNode> children;

    XmlNode() = default;
    XmlNode(const XmlNode&) = default;
    XmlNode(XmlNode&&) noexcept = default;
    XmlNode& operator=(const XmlNode&) = default;
    XmlNode& operator=(XmlNode&&) noexcept = default;
    ~XmlNode();

    bool hasAttribute(const QString& attributeName) const;
    // The value of the first attribute of that name; a null QString when absent.
    QString attribute(const QString& attributeName) const;
};

class XmlDocument {
public:
    enum class Status {
        Ok,
        CannotOpen,  // the file does not exist, is not a regular file, or cannot be read
        Malformed,   // the file was read but is not a well-formed document
    };

    struct LoadResult {
        Status status = Status::CannotOpen;
        QString description;  // what went wrong; empty on success
        qint64 offset = -1;   // byte offset of a parse error, else -1
        int line = 0;         // 1-based line of a parse error, else 0
        int column = 0;       // 1-based column (in bytes) of a parse error, else 0

        bool ok() const { return status == Status::Ok; }
        // One line for logs and error objects, e.g.
        // "Start-end tags mismatch at line 3, column 7 (offset 41)".
        QString errorText() const;
    };

    XmlDocument();
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Replaces the document with the file's contents. On failure the document
    // is empty. A document must have exactly one root element.
    LoadResult load(const QString& path);
    LoadResult loadData(const QByteArray& data);

    bool isLoaded() const;

    // Calls visit for every element, at any depth, in document order. No
    // walk of a document recurses, however deep it is nested.
    void forEachElement(const std::function<void(const QString& name, const XmlAttributes& attributes)>& visit) const;

    // Nodes matching an XPath 1.0 expression, in document order. Each
    // element is copied once: a match inside another match shares the
    // outer one's copy. A malformed expression, one that does not give a
    // node set, or memory running out gives an empty list and fills error
    // (domain "XmlDocumentErrorDomain").
    QList<XmlNode> select(const QString& xpath, Error* error = nullptr) const;

    // The root element; an empty node when nothing is loaded.
    XmlNode root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
