// The style bar: its layout for the drawing tools and for text, the colour
// palette, and what choosing a width, a colour or a font size remembers and
// reports.

#include "annotation/AnnotationFonts.h"
#include "annotation/FrameGeometry.h"
#include "annotation/ZTColorControlItem.h"
#include "annotation/ZTGraffitSizeControlToolbar.h"
#include "annotation/ZTLineWidthControlItem.h"

#include "annotation/support/AnnotationTestSupport.h"

#include <QComboBox>
#include <gtest/gtest.h>
#include <memory>

using annotationtest::click;
using annotationtest::enter;
using annotationtest::leave;
using annotationtest::press;
using annotationtest::release;

namespace {

struct CountingDelegate : ZTGraffitSizeControlToolbarDelegate {
    int changes = 0;
    void graffitSizeControlToolbarDidChange(ZTGraffitSizeControlToolbar*) override { ++changes; }
};

// Searches the whole subtree. The results come in the order the items were added, so indexes 0, 1
// and 2 stand for the widths 3, 6 and 9. The pointers belong to the view, so callers fetch them
// again after a rebuild.
QList<ZTLineWidthControlItem*> widthItems(QWidget* view)
{
    return view->findChildren<ZTLineWidthControlItem*>();
}

QWidget* colorPart(QWidget* view)
{
    return view->findChild<QWidget*>(QStringLiteral("colorControlView"));
}

// Takes direct children of the colour part only, so nothing nested inside a swatch is counted.
// Index 0 is the current colour, 1 black, 2 white, and 3 to 26 the palette. The part must exist,
// as colorPart's result is dereferenced.
QList<ZTColorControlItem*> swatches(QWidget* view)
{
    return colorPart(view)->findChildren<ZTColorControlItem*>(Qt::FindDirectChildrenOnly);
}

} // namespace

// The font is the size the list shows before one is chosen: 14 points.
TEST(AnnotationStyleBar, ANewBarReportsWidthSixRedAndTheSystemFontAtFourteenPoints)
{
    ZTGraffitSizeControlToolbar bar;
    EXPECT_EQ(bar.selectedLineWidth(), 6);
    EXPECT_EQ(bar.selectedDrawColor(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(bar.selectedFont(), AnnotationFonts::systemFontOfSize(14));
    // The test takes ownership of the returned view. It is declared after the bar and is therefore
    // deleted first.
    std::unique_ptr<QWidget> view(bar.getSizeControlToolbarWithControlID(QStringLiteral("text")));
    EXPECT_EQ(view->findChild<QComboBox*>()->currentText(), QStringLiteral("14"));
    // A null ID gives no view, so a caller that may pass one must check the result.
    EXPECT_EQ(bar.getSizeControlToolbarWithControlID(QString()), nullptr);
}

TEST(AnnotationStyleBar, TheDrawingToolsGetThreeWidthsAndTheColours)
{
    ZTGraffitSizeControlToolbar bar;
    std::unique_ptr<QWidget> view(bar.getSizeControlToolbarWithControlID(QStringLiteral("square")));
    ASSERT_NE(view, nullptr);
    // Three 32-wide items with gaps of 5 end at 74 + 32 = 106; a gap of 10 puts the colour part at
    // 116, and its 258 make 374.
    EXPECT_EQ(FrameGeometry::frame(*view), QRectF(0, 0, 374, 42));
    EXPECT_EQ(view->size(), QSize(374, 42));
    // The text bar is 90 + 258 = 348 wide, so the drawing bar sets the maximum.
    EXPECT_EQ(ZTGraffitSizeControlToolbar::widestViewWidth(), 374) << "the widest of the bars";

    const auto items = widthItems(view.get());
    ASSERT_EQ(items.size(), 3);
    const QRectF frames[] = {{0, 5, 32, 32}, {37, 5, 32, 32}, {74, 5, 32, 32}};
    const int widths[] = {3, 6, 9};
    const char* names[] = {"small", "mid", "large"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FrameGeometry::frame(*items[i]), frames[i]);
        EXPECT_EQ(items[i]->lineWidth(), widths[i]);
        EXPECT_EQ(items[i]->superController(), &bar);
        EXPECT_EQ(items[i]->normalImageName(), QString::fromLatin1(names[i]) + "-normal");
        EXPECT_EQ(items[i]->downImageName(), QString::fromLatin1(names[i]) + "-down");
    }
    // In Qt's top-left pixels of the 42-point-high bar.
    EXPECT_EQ(items[1]->geometry(), QRect(37, 5, 32, 32));
    // 6 is the default width, so the middle item starts out selected.
    EXPECT_TRUE(items[1]->isSelected());
    EXPECT_EQ(items[1]->shownImageName(), QStringLiteral("mid-down"));
    EXPECT_EQ(bar.selectedItem(), items[1]);
    EXPECT_EQ(items[0]->shownImageName(), QStringLiteral("small-normal"));

    EXPECT_EQ(FrameGeometry::frame(*colorPart(view.get())), QRectF(116, 0, 258, 42));
}

TEST(AnnotationStyleBar, TextGetsTheFontListAndTheColours)
{
    ZTGraffitSizeControlToolbar bar;
    std::unique_ptr<QWidget> view(bar.getSizeControlToolbarWithControlID(QStringLiteral("text")));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(widthItems(view.get()).isEmpty());
    auto* popUp = view->findChild<QComboBox*>();
    ASSERT_NE(popUp, nullptr);
    // Centred in the bar: (42 - 24) / 2 = 9, which is why the y-up frame and the y-down geometry
    // agree.
    EXPECT_EQ(FrameGeometry::frame(*popUp), QRectF(5, 9, 75, 24));
    EXPECT_EQ(popUp->geometry(), QRect(5, 9, 75, 24));
    QStringList titles;
    for (int i = 0; i < popUp->count(); ++i)
        titles << popUp->itemText(i);
    EXPECT_EQ(titles, (QStringList{"9", "10", "11", "12", "13", "14", "18", "24", "36", "48", "64", "72", "96"}));
    EXPECT_EQ(popUp->currentText(), QStringLiteral("14"));
    EXPECT_EQ(FrameGeometry::frame(*colorPart(view.get())), QRectF(90, 0, 258, 42));
    EXPECT_EQ(FrameGeometry::frame(*view), QRectF(0, 0, 348, 42));
}

TEST(AnnotationStyleBar, TheColourPartHoldsTheCurrentColourBlackWhiteAndTwoRows)
{
    ZTGraffitSizeControlToolbar bar;
    std::unique_ptr<QWidget> view(bar.getSizeControlToolbarWithControlID(QStringLiteral("line")));
    const auto all = swatches(view.get());
    ASSERT_EQ(all.size(), 27);
    EXPECT_EQ(all[0], bar.currentColorSwatch());
    EXPECT_EQ(FrameGeometry::frame(*all[0]), QRectF(0, 5, 32, 32));
    EXPECT_EQ(all[0]->borderLineWidth(), 2);
    EXPECT_EQ(all[0]->selectColor(), QColor::fromRgbF(1, 0, 0, 1));
    // y counts upwards here, so black at 22 lies above white at 5, with 22 - (5 + 14) = 3 between
    // them.
    EXPECT_EQ(FrameGeometry::frame(*all[1]), QRectF(40, 22, 14, 14));
    EXPECT_EQ(all[1]->selectColor(), QColor::fromRgbF(0, 0, 0, 1));
    EXPECT_EQ(FrameGeometry::frame(*all[2]), QRectF(40, 5, 14, 14));
    EXPECT_EQ(all[2]->selectColor(), QColor::fromRgbF(1, 1, 1, 1));
    const QList<QColor> colors = ZTGraffitSizeControlToolbar::getColorList();
    for (int i = 0; i < 24; ++i) {
        // Twelve columns of 14 with gaps of 3 make a step of 17. Entry 13 is the second of the
        // lower row: x = 57 + 1 * 17 = 74, y = 5.
        const double x = 57 + (i % 12) * 17;
        const double y = i < 12 ? 22 : 5;
        EXPECT_EQ(FrameGeometry::frame(*all[3 + i]), QRectF(x, y, 14, 14)) << i;
        EXPECT_EQ(all[3 + i]->selectColor(), colors[i]) << i;
        EXPECT_EQ(all[3 + i]->borderLineWidth(), 1);
    }
    // Whole pixels, 3 apart, and the last column inside the part.
    EXPECT_EQ(all[4]->geometry(), QRect(74, 42 - 22 - 14, 14, 14));
    // Swatch 14 is palette entry 11, the last of the upper row: 57 + 11 * 17 + 14 = 258.
    // QRect::right() is x + width - 1, hence the + 1.
    EXPECT_EQ(all[14]->geometry().right() + 1, colorPart(view.get())->width());
}

TEST(AnnotationStyleBar, ThePaletteColoursAreEveryMixButBlackGreyAndWhite)
{
    const QList<QColor> colors = ZTGraffitSizeControlToolbar::getColorList();
    ASSERT_EQ(colors.size(), 24);
    // Each channel takes 0, 128 or 255, which gives 27 mixes; the three with equal channels are
    // left out. Blue varies fastest and red slowest, and this order decides each swatch's place in
    // the rows.
    const int expected[24][3] = {
        {0, 0, 128},     {0, 0, 255},     {0, 128, 0},     {0, 128, 128},   {0, 128, 255},   {0, 255, 0},
        {0, 255, 128},   {0, 255, 255},   {128, 0, 0},     {128, 0, 128},   {128, 0, 255},   {128, 128, 0},
        {128, 128, 255}, {128, 255, 0},   {128, 255, 128}, {128, 255, 255}, {255, 0, 0},     {255, 0, 128},
        {255, 0, 255},   {255, 128, 0},   {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 128},
    };
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(colors[i].red(), expected[i][0]) << i;
        EXPECT_EQ(colors[i].green(), expected[i][1]) << i;
        EXPECT_EQ(colors[i].blue(), expected[i][2]) << i;
        EXPECT_EQ(colors[i].alpha(), 255);
    }
}

TEST(AnnotationStyleBar, AChosenWidthIsKeptAcrossRebuilds)
{
    ZTGraffitSizeControlToolbar bar;
    CountingDelegate delegate;
    bar.setDelegate(&delegate);
    QWidget host;
    QWidget* view = bar.getSizeControlToolbarWithControlID(QStringLiteral("square"));
    view->setParent(&host);
    click(widthItems(view)[2]);
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(bar.selectedLineWidth(), 9);
    EXPECT_EQ(widthItems(view)[1]->shownImageName(), QStringLiteral("mid-normal"));
    EXPECT_FALSE(widthItems(view)[1]->isSelected());

    bar.close();
    EXPECT_EQ(bar.contentView(), nullptr);
    // Building the text bar in between shows that the width survives a bar that has no width
    // items.
    EXPECT_EQ(bar.getSizeControlToolbarWithControlID(QStringLiteral("text")) != nullptr, true);
    bar.close();
    view = bar.getSizeControlToolbarWithControlID(QStringLiteral("arrow"));
    view->setParent(&host);
    // Fetched anew, since the earlier items went with the closed view.
    ZTLineWidthControlItem* large = widthItems(view)[2];
    EXPECT_TRUE(large->isSelected());
    // Hovering must not replace the selected look: leaving returns to down here, but to normal for
    // the unselected item below.
    enter(large);
    leave(large);
    EXPECT_EQ(large->shownImageName(), QStringLiteral("large-down"));
    EXPECT_EQ(delegate.changes, 1); // building and closing tell nobody

    // An unchosen item shows its hover look under the pointer.
    enter(widthItems(view)[0]);
    EXPECT_EQ(widthItems(view)[0]->shownImageName(), QStringLiteral("small-hover"));
    leave(widthItems(view)[0]);
    EXPECT_EQ(widthItems(view)[0]->shownImageName(), QStringLiteral("small-normal"));
}

TEST(AnnotationStyleBar, ReleasingOutsideAWidthChangesNothing)
{
    ZTGraffitSizeControlToolbar bar;
    CountingDelegate delegate;
    bar.setDelegate(&delegate);
    std::unique_ptr<QWidget> view(bar.getSizeControlToolbarWithControlID(QStringLiteral("square")));
    ZTLineWidthControlItem* small = widthItems(view.get())[0];
    press(small, {10, 10});
    EXPECT_EQ(small->shownImageName(), QStringLiteral("small-down"));
    // The item is 32 wide, so x = 60 is outside it; the press is dropped and the look returns to
    // normal.
    release(small, {60, 10});
    EXPECT_EQ(small->shownImageName(), QStringLiteral("small-normal"));
    EXPECT_EQ(delegate.changes, 0);
    EXPECT_EQ(bar.selectedLineWidth(), 6);
}

TEST(AnnotationStyleBar, ASwatchSetsTheCurrentColourOnceAndTheBigSwatchDoesNothing)
{
    ZTGraffitSizeControlToolbar bar;
    CountingDelegate delegate;
    bar.setDelegate(&delegate);
    std::unique_ptr<QWidget> view(bar.getSizeControlToolbarWithControlID(QStringLiteral("square")));
    const auto all = swatches(view.get());
    // The big swatch only shows the current colour, so a click on it reports nothing.
    click(all[0]);
    EXPECT_EQ(delegate.changes, 0);
    // Swatch 7 is palette entry 4, because three fixed swatches come first.
    click(all[7]); // (0, 128, 255)
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(bar.selectedDrawColor(), QColor(0, 128, 255));
    EXPECT_EQ(all[0]->selectColor(), QColor(0, 128, 255));

    bar.close();
    // Gives up ownership without deleting; otherwise the unique_ptr would delete the view a second
    // time at the end of the test.
    view.release(); // close() took it away
    std::unique_ptr<QWidget> rebuilt(bar.getSizeControlToolbarWithControlID(QStringLiteral("text")));
    // currentColorSwatch() now refers to the rebuilt bar's swatch, which must start from the
    // remembered colour and not from red.
    EXPECT_EQ(bar.currentColorSwatch()->selectColor(), QColor(0, 128, 255));
}

// The list shows the size the text gets, also when the bar is built again.
TEST(AnnotationStyleBar, AFontSizeIsKeptAndShownWhenTheBarIsBuiltAgain)
{
    ZTGraffitSizeControlToolbar bar;
    CountingDelegate delegate;
    bar.setDelegate(&delegate);
    QWidget* view = bar.getSizeControlToolbarWithControlID(QStringLiteral("text"));
    auto* popUp = view->findChild<QComboBox*>();
    popUp->setCurrentText(QStringLiteral("24"));
    // setCurrentText selects the entry but does not emit activated, which Qt reserves for a user's
    // choice, so the test sends the signal itself.
    emit popUp->activated(popUp->currentIndex());
    EXPECT_EQ(delegate.changes, 1);
    EXPECT_EQ(bar.selectedFont().pointSize(), 24);
    // Only the size changes with the list; the family stays the system font's.
    EXPECT_EQ(bar.selectedFont().family(), AnnotationFonts::systemFont().family());

    bar.close();
    std::unique_ptr<QWidget> rebuilt(bar.getSizeControlToolbarWithControlID(QStringLiteral("text")));
    EXPECT_EQ(rebuilt->findChild<QComboBox*>()->currentText(), QStringLiteral("24"));
    EXPECT_EQ(bar.selectedFont().pointSize(), 24);
}
