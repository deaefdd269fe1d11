/*
 * Parses XML with pugixml and hands out results as separate Qt values, so callers never hold
 * pointers into the parsed tree. load() reads a file and passes its bytes to loadData(), which
 * parses, insists on one root element and only then sets the loaded flag that forEachElement(),
 * select() and root() check first. The last two build XmlNode trees through copyElement(). Walks
 * and teardown use explicit stacks on the heap, so deep nesting costs memory rather than call
 * stack.
 */
#include "platform/XmlDocument.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

namespace {

QString fromPugi(const pugi::char_t* text) { return QString::fromUtf8(text); }

XmlAttributes attributesOf(const pugi::xml_node& element)
{
    XmlAttributes attributes;
    for (const pugi::xml_attribute& a : element.attributes())
        attributes.append({fromPugi(a.name()), fromPugi(a.value())});
    return attributes;
}

// The element's own character data; child elements' text is theirs.
QString ownText(const pugi::xml_node& element)
{
    QString text;
    // For a p holding "one", a child b and then "three", the result is "onethree"; comments are
    // passed over as well.
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += fromPugi(child.value());
    }
    return text;
}

XmlNode shallowCopy(const pugi::xml_node& element)
{
    XmlNode node;
    node.name = fromPugi(element.name());
    node.attributes = attributesOf(element);
    node.text = ownText(element);
    return node;
}

// The element and everything below it, built bottom-up without recursion.
// An element below it that is one of `matches` keeps its finished copy in
// `copies`, sharing its data with the one in the tree.
XmlNode copyElement(const pugi::xml_node& element, const std::unordered_set<const void*>& matches = {},
                    std::unordered_map<const void*, XmlNode>* copies = nullptr)
{
    // One element whose children are still being copied. The stack of these is the path from the
    // starting element down to the current one.
    struct Open {
        pugi::xml_node source;
        XmlNode node;
        pugi::xml_node next; // the next child to look at
    };
    std::vector<Open> open;
    open.push_back({element, shallowCopy(element), element.first_child()});
    XmlNode top;
    while (!open.empty()) {
        pugi::xml_node child = open.back().next;
        while (child && child.type() != pugi::node_element)
            child = child.next_sibling();
        if (child) {
            // The resume point is stored before the push, after which back() is the child. With a
            // holding b and c, b is pushed, finished and appended to a, then a resumes at c.
            open.back().next = child.next_sibling();
            open.push_back({child, shallowCopy(child), child.first_child()});
            continue;
        }
        XmlNode done = std::move(open.back().node);
        // Taken before pop_back() destroys the entry. The pointer identifies the node inside
        // pugixml, so separate handles to the same node give the same key.
        const void* key = open.back().source.internal_object();
        open.pop_back();
        // Copied into the map before the move below empties done; Qt's implicit sharing keeps this
        // cheap however large the subtree is.
        if (copies && matches.count(key))
            copies->emplace(key, done);
        if (open.empty())
            top = std::move(done);
        else
            open.back().node.children.append(std::move(done));
    }
    return top;
}

int countRootElements(const pugi::xml_document& document)
{
    int count = 0;
    for (const pugi::xml_node& child : document.children())
        if (child.type() == pugi::node_element)
            ++count;
    return count;
}

// 1-based line and column of a byte offset.
std::pair<int, int> lineAndColumn(const QByteArray& data, qint64 offset)
{
    int line = 1;
    qint64 lineStart = 0;
    const qint64 end = qMin<qint64>(offset, data.size());
    for (qint64 i = 0; i < end; ++i) {
        if (data.at(i) == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return {line, int(offset - lineStart + 1)};
}

} // namespace

XmlNode::~XmlNode()
{
    // The children are taken apart here, list by list, instead of each one
    // in its own destructor: a deep tree would nest them as deep. A list
    // another copy still holds is left to that copy.
    if (children.isEmpty())
        return;
    std::vector<QList<XmlNode>> lists;
    lists.push_back(std::move(children));
    while (!lists.empty()) {
        QList<XmlNode> list = std::move(lists.back());
        lists.pop_back();
        // Without this check the loop below would detach a shared list, copying its nodes just to
        // destroy them.
        if (!list.isDetached())
            continue;
        // With their children moved out, these nodes die with empty lists, so their own
        // destructors return at once.
        for (XmlNode& child : list)
            if (!child.children.isEmpty())
                lists.push_back(std::move(child.children));
    }
}

// Tells an attribute with an empty value from a missing one, both of which attribute() returns as
// an empty string.
bool XmlNode::hasAttribute(const QString& attributeName) const
{
    for (const auto& a : attributes)
        if (a.first == attributeName)
            return true;
    return false;
}

QString XmlNode::attribute(const QString& attributeName) const
{
    for (const auto& a : attributes)
        if (a.first == attributeName)
            return a.second;
    return QString();
}

QString XmlDocument::LoadResult::errorText() const
{
    // A wrong number of root elements is Malformed too, but has offset -1, so it gets no position.
    if (status != Status::Malformed || offset < 0)
        return description;
    return QStringLiteral("%1 at line %2, column %3 (offset %4)").arg(description).arg(line).arg(column).arg(offset);
}

struct XmlDocument::Impl {
    pugi::xml_document document;
    bool loaded = false;
};

XmlDocument::XmlDocument() : d(std::make_unique<Impl>()) {}
XmlDocument::~XmlDocument() = default;

XmlDocument::LoadResult XmlDocument::load(const QString& path)
{
    // Cleared up front, so the early returns below leave an empty document rather than the
    // previous one. They also rely on LoadResult starting out as CannotOpen.
    d->document.reset();
    d->loaded = false;

    LoadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.description = QStringLiteral("No such file: %1").arg(path);
        return result;
    }
    if (!info.isFile()) {
        result.description = QStringLiteral("Not a regular file: %1").arg(path);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.description = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    const QByteArray data = file.readAll();
    // readAll() returns what it got even when reading fails, so the error is checked lest a
    // cut-off file be parsed as if it were whole.
    if (file.error() != QFileDevice::NoError) {
        result.description = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    return loadData(data);
}

XmlDocument::LoadResult XmlDocument::loadData(const QByteArray& data)
{
    d->document.reset();
    d->loaded = false;

    LoadResult result;
    // load_buffer copies the data, so the QByteArray need not outlive the document.
    const pugi::xml_parse_result parsed =
        d->document.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        result.status = Status::Malformed;
        result.description = QString::fromUtf8(parsed.description());
        result.offset = qint64(parsed.offset);
        std::tie(result.line, result.column) = lineAndColumn(data, result.offset);
        d->document.reset();
        return result;
    }
    // pugixml accepts fragments; a document has exactly one root element.
    const int roots = countRootElements(d->document);
    if (roots != 1) {
        result.status = Status::Malformed;
        result.description = roots == 0 ? QStringLiteral("No document element found")
                                        : QStringLiteral("Extra content at the end of the document");
        result.offset = -1;
        d->document.reset();
        return result;
    }
    d->loaded = true;
    result.status = Status::Ok;
    return result;
}

bool XmlDocument::isLoaded() const { return d->loaded; }

void XmlDocument::forEachElement(
    const std::function<void(const QString& name, const XmlAttributes& attributes)>& visit) const
{
    if (!d->loaded || !visit)
        return;
    // Iterative pre-order walk, so deeply nested input cannot exhaust the stack.
    std::vector<pugi::xml_node> pending;
    for (pugi::xml_node child = d->document.last_child(); child; child = child.previous_sibling())
        pending.push_back(child);
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() != pugi::node_element)
            continue;
        visit(fromPugi(node.name()), attributesOf(node));
        // Pushed last to first, so the first child is popped first: for a holding b and c, c goes
        // in before b and the visits run a, b, c.
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                pending.push_back(child);
    }
}

QList<XmlNode> XmlDocument::select(const QString& xpath, Error* error) const
{
    QList<XmlNode> nodes;
    if (!d->loaded)
        return nodes;
    try {
        const QByteArray query = xpath.toUtf8();
        const pugi::xpath_node_set found = d->document.select_nodes(query.constData());
        // Gathered before any copying, so that copyElement() knows which inner elements to keep.
        // For a query matching both a and the b inside it, copying a also stores b, and b's turn
        // finds it ready.
        std::unordered_set<const void*> elements;
        for (const pugi::xpath_node& hit : found)
            if (!hit.attribute() && hit.node().type() == pugi::node_element)
                elements.insert(hit.node().internal_object());
        // Matches come in document order, so an element inside another
        // match was copied with it, before its own turn.
        std::unordered_map<const void*, XmlNode> copies;
        for (const pugi::xpath_node& hit : found) {
            if (hit.attribute()) {
                XmlNode node;
                node.name = fromPugi(hit.attribute().name());
                node.text = fromPugi(hit.attribute().value());
                nodes.append(node);
            } else if (hit.node().type() == pugi::node_element) {
                const void* key = hit.node().internal_object();
                auto copied = copies.find(key);
                if (copied == copies.end()) {
                    copyElement(hit.node(), elements, &copies);
                    copied = copies.find(key);
                }
                // A node set holds an element once, so its copy can be moved out and dropped from
                // the map.
                nodes.append(std::move(copied->second));
                copies.erase(copied);
            } else if (hit.node().type() == pugi::node_pcdata || hit.node().type() == pugi::node_cdata) {
                // A text node has no name, so only the text is set. Matches of other kinds, such
                // as comments or the document node, add nothing.
                XmlNode node;
                node.text = fromPugi(hit.node().value());
                nodes.append(node);
            }
        }
    } catch (const pugi::xpath_exception& e) {
        // Caught ahead of std::exception, its base class, to tell a bad expression (code 1) from
        // other failures such as exhausted memory (code 2). Nodes gathered so far are dropped.
        setError(error, Error::make(QStringLiteral("XmlDocumentErrorDomain"), 1,
                                    QStringLiteral("Invalid XPath expression: %1").arg(xpath),
                                    QString::fromUtf8(e.what())));
        return {};
    } catch (const std::exception& e) {
        setError(error, Error::make(QStringLiteral("XmlDocumentErrorDomain"), 2,
                                    QStringLiteral("XPath evaluation failed: %1").arg(xpath),
                                    QString::fromUtf8(e.what())));
        return {};
    }
    return nodes;
}

XmlNode XmlDocument::root() const
{
    if (!d->loaded)
        return {};
    // Called without a match set, so no extra copies are kept. The returned tree stays valid after
    // the document is reloaded or destroyed.
    return copyElement(d->document.document_element());
}

} // namespace platform
