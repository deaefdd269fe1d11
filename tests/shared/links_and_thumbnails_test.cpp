// Link marking in text views, the link alert window, and thumbnails.
#include "shared/controls/ImageScale.h"
#include "shared/controls/TextViewURLMatch.h"
#include "shared/controls/ZTAlertWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The link over each character of the document ("" where there is none).
QStringList anchorsByCharacter(QTextDocument* document)
{
    // Qt merges neighbouring characters of one format into a fragment, so each fragment's href is
    // repeated once per character. Breaks between blocks lie outside the fragments and add no
    // entry, and an empty document gives an empty list.
    QStringList anchors;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment piece = it.fragment();
            for (int i = 0; i < piece.length(); ++i)
                anchors.append(piece.charFormat().anchorHref());
        }
    return anchors;
}

// The text of the document's pieces that carry the link.
QString linkedText(QTextDocument* document, const QString& href)
{
    // Pieces are joined in document order with nothing between them. A second place with the same
    // href would therefore double the text, so comparing the result with one address also shows
    // that it was linked just once.
    QString linked;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href)
                linked += it.fragment().text();
    return linked;
}

} // namespace

// The first address is followed by a comma and the second by a full stop, and neither mark may end
// up in the link. The www name and the mail address carry no http prefix and must stay plain.
TEST(MatchURLTextStorage, OnlyAddressesWithHttpBecomeLinksAndAgainGivesTheSame)
{
    QTextBrowser view;
    view.setPlainText(QStringLiteral("Support: https://example.org/help?id=3, also www.example.net.\n"
                                     "Mail support@example.org or visit http://example.com/a."));
    // Colouring the whole document first gives the marking an old format to remove; without it the
    // colour check at the end of the loop would pass on untouched text.
    QTextCursor colour(view.document());
    colour.select(QTextCursor::Document);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    colour.mergeCharFormat(red);

    // The second run works on text that already holds links, so marking must neither nest, widen
    // nor lose them.
    for (int run = 0; run < 2; ++run) {
        matchURLTextStorage(&view);
        QTextDocument* document = view.document();
        EXPECT_EQ(linkedText(document, QStringLiteral("https://example.org/help?id=3")),
                  QStringLiteral("https://example.org/help?id=3"));
        EXPECT_EQ(linkedText(document, QStringLiteral("http://example.com/a")), QStringLiteral("http://example.com/a"));
        // removeDuplicates keeps the first of equal entries, so what is left stands in document
        // order and can be compared as a list. Dropping the empty entries removes the unlinked
        // characters.
        QStringList hrefs = anchorsByCharacter(document);
        hrefs.removeDuplicates();
        hrefs.removeAll(QString());
        EXPECT_EQ(hrefs, (QStringList{QStringLiteral("https://example.org/help?id=3"),
                                      QStringLiteral("http://example.com/a")}))
            << run;
        // The red is gone everywhere; only links carry a colour.
        const QTextCharFormat plain = document->begin().begin().fragment().charFormat();
        // Asks whether the property is set at all, since an explicit black brush would look the
        // same but would still be a colour of its own.
        EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));
        EXPECT_FALSE(plain.fontUnderline());
    }
}

TEST(MatchURLTextStorage, EmptyTextAndTextWithoutLinks)
{
    QTextBrowser empty;
    matchURLTextStorage(&empty);
    EXPECT_TRUE(empty.document()->isEmpty());
    // A null view must simply be passed over; the test has nothing to compare and only needs the
    // call to return.
    matchURLTextStorage(static_cast<QTextEdit*>(nullptr));

    QTextBrowser view;
    // The version number has dots, as a host name has, but no http prefix.
    view.setPlainText(QStringLiteral("Version 1.0.0, made by Brindleway"));
    matchURLTextStorage(&view);
    QStringList hrefs = anchorsByCharacter(view.document());
    hrefs.removeDuplicates();
    // The text is not empty, so one entry remains after the duplicates go, and it must be the
    // empty one.
    EXPECT_EQ(hrefs, QStringList{QString()});
}

// The message with links is the detail under a heading, in the detail's
// weight, as every alert's detail.
TEST(ZTAlertWindow, MessageIsPlainTextUnderTheHeadingWithTheFirstOccurrenceOfEachPartLinked)
{
    // The test owns the window and deletes it at the end.
    ZTAlertWindow* alert = ZTAlertWindow::LoadFromNib();
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->okButton()->text().isEmpty());
    alert->setMessageText(QStringLiteral("The sound device is installed"));
    // The window is not shown here, so isVisible would be false for every child; isHidden tells
    // whether a label was itself hidden.
    EXPECT_FALSE(alert->messageLabel()->isHidden());
    EXPECT_TRUE(alert->informativeLabel()->isHidden());
    EXPECT_FALSE(alert->messageView()->font().bold());
    EXPECT_EQ(alert->messageView()->font().pixelSize(), alert->informativeLabel()->font().pixelSize());
    // The tags are part of the text and must appear as typed. The word "guide" stands in it twice,
    // which lets the link checks tell the first place from the second.
    alert->setMessage(QStringLiteral("Read the <b>guide</b> first: the guide explains the sound device."));
    EXPECT_EQ(alert->messageView()->toPlainText(),
              QStringLiteral("Read the <b>guide</b> first: the guide explains the sound device."));
    alert->addURL(QStringLiteral("https://example.org/guide"), QStringLiteral("guide"));
    // A part that does not occur in the message adds no link, so the count below stays at one.
    alert->addURL(QStringLiteral("https://example.org/x"), QStringLiteral("not in the message"));
    const QString html = alert->renderedHtml();
    EXPECT_EQ(html.count(QStringLiteral("<a href")), 1);
    // The escaped tag directly before the link proves two things at once: the markup was not
    // interpreted, and the first "guide" was chosen, because the second follows "the ".
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;<a href=\"https://example.org/guide\"")));
    EXPECT_FALSE(html.contains(QStringLiteral("bold")));
    EXPECT_EQ(alert->messageView()->toPlainText(),
              QStringLiteral("Read the <b>guide</b> first: the guide explains the sound device."));
    EXPECT_TRUE(alert->messageView()->isReadOnly());
    delete alert;
}

namespace {

// Left half red, right half blue, a green band across the middle rows.
QImage testPicture(int w, int h)
{
    // A new QImage of this kind has undefined pixels, so the two fills must cover all of it. With
    // w = 5 they take 2 and 3 columns and leave no gap.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h, Qt::red);
    painter.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    return image;
}

} // namespace

TEST(ScaleAndTrimToSize, ScalesByOneFactorAndKeepsTheCentre)
{
    struct Case {
        QSize image;
        QSizeF target;
        float factor;
        QSize scaled;
    };
    // When shrinking, the larger of the two side ratios is expected, so the target is filled:
    // 100/1280 is about 0.078 and 100/720 about 0.139, which gives 177.8 by 100, cut down to 177.
    // When enlarging, the smaller one is expected, so nothing is cut: 100/50 = 2 and 100/40 = 2.5
    // give 2.
    for (const Case& c : {Case{{1280, 720}, {160, 90}, 0.125f, {160, 90}},
                          Case{{1280, 720}, {100, 100}, float(100.0f / 720.0f), {177, 100}},
                          Case{{50, 40}, {100, 100}, 2.0f, {100, 80}},
                          Case{{720, 1280}, {90, 160}, 0.125f, {90, 160}},
                          Case{{100, 50}, {200, 60}, 1.2f, {120, 60}}}) {
        const ThumbnailScale scale = thumbnailScaleFor(c.image, c.target);
        EXPECT_FLOAT_EQ(scale.factor, c.factor) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(scale.scaledSize, c.scaled) << c.image.width() << "x" << c.image.height();
        const QImage thumbnail = scaleAndTrimToSize(testPicture(c.image.width(), c.image.height()), c.target);
        // The thumbnail has the target's size even where the scaled picture is smaller, as 120 by
        // 60 in 200 by 60.
        EXPECT_EQ(thumbnail.size(), c.target.toSize());
    }

    // 1280 by 720 into 100 by 100: both sides are cut, the centre stays.
    const QImage square = scaleAndTrimToSize(testPicture(1280, 720), QSizeF(100, 100));
    EXPECT_EQ(QColor(square.pixel(2, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(square.pixel(97, 50)), QColor(Qt::blue));
    // Of 177 columns about 38 go on each side, which brings the colour border from near 89 to near
    // 50. A cut from one side only would put the same colour at 45 and 55.
    EXPECT_EQ(QColor(square.pixel(45, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(square.pixel(55, 50)), QColor(Qt::blue));

    // 50 by 40 into 100 by 100: the 100 by 80 picture, centred, not stretched.
    const QImage small = scaleAndTrimToSize(testPicture(50, 40), QSizeF(100, 100));
    // The 80 rows leave 20 over, 10 above and 10 below, so rows 5 and 94 must be transparent.
    EXPECT_EQ(qAlpha(small.pixel(50, 5)), 0);
    EXPECT_EQ(qAlpha(small.pixel(50, 94)), 0);
    EXPECT_EQ(QColor(small.pixel(10, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(small.pixel(90, 50)), QColor(Qt::blue));

    // A null image or a target without width gives a null image instead of an empty canvas.
    EXPECT_TRUE(scaleAndTrimToSize(QImage(), QSizeF(10, 10)).isNull());
    EXPECT_TRUE(scaleAndTrimToSize(testPicture(10, 10), QSizeF(0, 10)).isNull());
}
