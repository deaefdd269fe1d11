/*
 * Rewrites only character formats, so the document's characters and positions stay as they were.
 * Both entry points end in the document overload, which reads the text and finds the links, strips
 * the old link formats, then lays new ones over the found ranges. The marker property ties one run
 * to the next: it tells which underlines may be taken away again.
 */
#include "shared/controls/TextViewURLMatch.h"

#include "shared/TamselString.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Marks the underline this helper added, so that only that one is removed again.
constexpr int kLinkUnderlineProperty = QTextFormat::UserProperty + 0x5155;

void removeLinksAndColours(QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment piece = fragment.fragment();
            QTextCharFormat format = piece.charFormat();
            format.clearForeground();
            format.clearProperty(QTextFormat::IsAnchor);
            format.clearProperty(QTextFormat::AnchorHref);
            if (format.boolProperty(kLinkUnderlineProperty)) {
                format.clearProperty(QTextFormat::TextUnderlineStyle);
                format.clearProperty(kLinkUnderlineProperty);
            }
            QTextCursor cursor(document);
            cursor.setPosition(piece.position());
            cursor.setPosition(piece.position() + piece.length(), QTextCursor::KeepAnchor);
            // Replaces the whole format: a merge only adds or changes properties and would leave
            // the cleared ones in place.
            cursor.setCharFormat(format);
        }
}

} // namespace

void matchURLTextStorage(QTextEdit* textView)
{
    if (textView)
        matchURLTextStorage(textView->document());
}

void matchURLTextStorage(QTextDocument* document)
{
    if (!document || document->isEmpty())
        return;
    // Document positions count one per character and one per paragraph
    // break, as the plain text does.
    const QString text = document->toPlainText();
    const QList<Tamsel::LinkMatch> links = Tamsel::findLinks(text);

    QTextCursor batch(document);
    // Joins the removal and the new links into one edit, which a single undo takes back.
    batch.beginEditBlock();
    removeLinksAndColours(document);
    const QColor linkColour = QGuiApplication::palette().color(QPalette::Link);
    for (const Tamsel::LinkMatch& link : links) {
        // Case-sensitive, and looks anywhere in the link's text, not just at its start.
        if (!text.mid(link.start, link.length).contains(QLatin1String("http")))
            continue;
        QTextCursor cursor(document);
        cursor.setPosition(int(link.start));
        // The end is exclusive: a link at 4 of length 10 selects from position 4 to 14.
        cursor.setPosition(int(link.start + link.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.url);
        format.setForeground(linkColour);
        format.setFontUnderline(true);
        format.setProperty(kLinkUnderlineProperty, true);
        cursor.mergeCharFormat(format);
    }
    batch.endEditBlock();
}
