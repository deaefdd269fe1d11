/*
 * Checks XmlDocument with a small profile document, with malformed and unreadable input, and with
 * very deep nesting. The tests load data first, then walk the elements with forEachElement or pick
 * them with select, which answers XmlNode trees of names, attributes, text and children. A failed
 * load must leave the document empty. The last two tests guard the stack and the memory when
 * thousands of elements lie inside each other.
 */
#include "platform/XmlDocument.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

using platform::XmlDocument;
using platform::XmlNode;

namespace {

// The MP4 profile has its text partly in a CDATA section, WebM has none at all, and the line
// breaks between elements must not show up as nodes.
const QByteArray kProfiles = R"(<?xml version="1.0" encoding="UTF-8"?>
<Profiles version="2">
  <Group Name="Video">
    <Profile Name="MP4" Ext="mp4">H.264 <![CDATA[& AAC]]></Profile>
    <Profile Name="WebM" Ext="webm"/>
  </Group>
  <Group Name="Audio"><Profile Name="MP3" Ext="mp3"/></Group>
</Profiles>
)";

} // namespace

TEST(XmlDocument, WalksElementsInDocumentOrderWithOrderedAttributes)
{
    XmlDocument document;
    ASSERT_TRUE(document.loadData(kProfiles).ok());
    QStringList names;
    QList<platform::XmlAttributes> attributes;
    // Both lists grow together, so an index means the same element in each.
    document.forEachElement([&](const QString& name, const platform::XmlAttributes& a) {
        names << name;
        attributes << a;
    });
    // A parent comes before its children, and the first group is finished before the second
    // begins.
    EXPECT_EQ(names, (QStringList{"Profiles", "Group", "Profile", "Profile", "Group", "Profile"}));
    ASSERT_EQ(attributes.size(), 6);
    EXPECT_EQ(attributes[2], (platform::XmlAttributes{{"Name", "MP4"}, {"Ext", "mp4"}}));
    EXPECT_EQ(attributes[0], (platform::XmlAttributes{{"version", "2"}}));
}

TEST(XmlDocument, SelectsByXPath)
{
    XmlDocument document;
    ASSERT_TRUE(document.loadData(kProfiles).ok());

    const QList<XmlNode> video = document.select(QStringLiteral("//Group[@Name='Video']/Profile"));
    ASSERT_EQ(video.size(), 2);
    EXPECT_EQ(video[0].name, QStringLiteral("Profile"));
    EXPECT_EQ(video[0].attribute(QStringLiteral("Ext")), QStringLiteral("mp4"));
    // Plain text and CDATA are joined into one string, and the bare ampersand of the CDATA section
    // is kept as it is.
    EXPECT_EQ(video[0].text, QStringLiteral("H.264 & AAC"));
    EXPECT_TRUE(video[1].text.isEmpty());
    // A missing attribute reads as a null string, which a caller can tell from one that is present
    // but empty.
    EXPECT_TRUE(video[1].attribute(QStringLiteral("Missing")).isNull());
    EXPECT_FALSE(video[1].hasAttribute(QStringLiteral("Missing")));

    const QList<XmlNode> groups = document.select(QStringLiteral("/Profiles/Group"));
    ASSERT_EQ(groups.size(), 2);
    // Two children, although the group also holds whitespace around them.
    ASSERT_EQ(groups[0].children.size(), 2);
    EXPECT_EQ(groups[0].children[1].attribute(QStringLiteral("Name")), QStringLiteral("WebM"));

    // A matched attribute comes back as a node too, with its name as the name and its value as the
    // text.
    const QList<XmlNode> exts = document.select(QStringLiteral("//Profile/@Ext"));
    ASSERT_EQ(exts.size(), 3);
    EXPECT_EQ(exts[2].name, QStringLiteral("Ext"));
    EXPECT_EQ(exts[2].text, QStringLiteral("mp3"));

    EXPECT_TRUE(document.select(QStringLiteral("//Nothing")).isEmpty());
    EXPECT_EQ(document.root().name, QStringLiteral("Profiles"));
}

TEST(XmlDocument, BadXPathGivesAnErrorNotAnException)
{
    XmlDocument document;
    ASSERT_TRUE(document.loadData(kProfiles).ok());
    // The first expression does not parse. The second is valid XPath but yields a number instead
    // of nodes, and that is an error here as well.
    for (const char* expression : {"//Group[", "count(//Profile)"}) {
        platform::Error error;
        EXPECT_TRUE(document.select(QString::fromUtf8(expression), &error).isEmpty()) << expression;
        EXPECT_EQ(error.domain, QStringLiteral("XmlDocumentErrorDomain")) << expression;
    }
}

TEST(XmlDocument, ReportsWhereADocumentIsMalformed)
{
    struct Case {
        QByteArray data;
        int line;
    };
    const Case cases[] = {
        {"<a>\n  <b>\n</a>\n", 3},
        {"<a x=\"1>\n</a>", 1},
        {"<a/>\n<b/>\n", 0}, // two root elements
        {"", 0},
        {"just text", 0},
    };
    for (const Case& c : cases) {
        XmlDocument document;
        const XmlDocument::LoadResult result = document.loadData(c.data);
        EXPECT_EQ(result.status, XmlDocument::Status::Malformed) << c.data.constData();
        EXPECT_FALSE(result.description.isEmpty());
        EXPECT_FALSE(document.isLoaded());
        if (c.line > 0) {
            EXPECT_EQ(result.line, c.line) << c.data.constData();
            EXPECT_GE(result.offset, 0);
            EXPECT_TRUE(result.errorText().contains(QStringLiteral("line %1").arg(c.line)))
                << result.errorText().toStdString();
        }
        // The walk must be harmless on a document that is not loaded, and visit nothing.
        int visited = 0;
        document.forEachElement([&](const QString&, const platform::XmlAttributes&) { ++visited; });
        EXPECT_EQ(visited, 0);
    }
}

TEST(XmlDocument, LoadsFilesAndTellsUnreadableOnesApart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("doc.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kProfiles);
    // Closing flushes the bytes to disk. The load below opens the file by its path and could
    // otherwise find it empty.
    file.close();

    XmlDocument document;
    EXPECT_TRUE(document.load(path).ok());
    EXPECT_TRUE(document.isLoaded());

    EXPECT_EQ(document.load(folder.filePath(QStringLiteral("missing.xml"))).status, XmlDocument::Status::CannotOpen);
    EXPECT_FALSE(document.isLoaded()); // a failed load empties the document
    // A directory exists but cannot be read as a file, so it counts as unreadable and not as
    // malformed.
    EXPECT_EQ(document.load(folder.path()).status, XmlDocument::Status::CannotOpen);
}

namespace {

// "<a><a>...</a></a>" nested `depth` deep, the innermost holding the text.
QByteArray nested(const char* name, int depth, const QByteArray& innermost = "x")
{
    const QByteArray open = QByteArray("<") + name + ">";
    const QByteArray close = QByteArray("</") + name + ">";
    return open.repeated(depth) + innermost + close.repeated(depth);
}

// The process's peak resident memory so far, in bytes.
qint64 peakMemory()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a
    // difference of two readings shows only growth beyond the earlier peak.
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

TEST(XmlDocument, ADocumentOfAnyDepthIsWalkedCopiedAndLetGoWithoutRecursion)
{
    // Far deeper than a stack of recursive calls would take.
    constexpr int kDepth = 200000;
    platform::XmlDocument document;
    ASSERT_TRUE(document.loadData(QByteArray("<Root>") + nested("Format", kDepth) + "</Root>").ok());
    int visited = 0;
    document.forEachElement([&visited](const QString&, const platform::XmlAttributes&) { ++visited; });
    // All the nested elements and the Root around them.
    EXPECT_EQ(visited, kDepth + 1);
    {
        // The scope ends the life of this copy here, so that taking the whole deep tree apart is
        // tested as well as building it.
        const platform::XmlNode root = document.root();
        EXPECT_EQ(root.children.size(), 1);
    }
    // Every level matches. The first answer is the outermost element with the rest inside it, the
    // last is the innermost with the text.
    const QList<platform::XmlNode> formats = document.select(QStringLiteral("//Format"));
    ASSERT_EQ(formats.size(), kDepth);
    EXPECT_EQ(formats.first().children.size(), 1);
    EXPECT_EQ(formats.last().text, QStringLiteral("x"));
    EXPECT_TRUE(formats.last().children.isEmpty());
}

TEST(XmlDocument, NestedMatchesShareOneCopy)
{
    // A 64 KiB answer of nested ids: every id a match inside the one before.
    const QByteArray feed = "<Feed>" + nested("AppID", 4300, "7") + "</Feed>";
    // Each level takes 15 bytes for its two tags: 4300 * 15 + 14 = 64514, under the 66560 allowed.
    ASSERT_LT(feed.size(), 65 * 1024);
    platform::XmlDocument document;
    ASSERT_TRUE(document.loadData(feed).ok());
    // Taken after loading, so the memory of the parsed document is already in the peak and only
    // that of select is measured.
    const qint64 before = peakMemory();
    platform::Error error;
    const QList<platform::XmlNode> ids = document.select(QStringLiteral("//AppID"), &error);
    EXPECT_TRUE(error.domain.isEmpty());
    ASSERT_EQ(ids.size(), 4300);
    EXPECT_EQ(ids.last().text, QStringLiteral("7"));
    // Sharing must not cost the structure: a match still has the next one as its child.
    EXPECT_EQ(ids[1].children.size(), 1);
    // Each element once, not once for every match around it (9 million copies).
    EXPECT_LT(peakMemory() - before, 64ll * 1024 * 1024);
}
