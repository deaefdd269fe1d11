// The tool palette inside the editor back view: what "graffitStyleChanged"
// carries on opening and after each choice, how the items look, and that
// undo and erase-all reach the back view's delegate.

#include "annotation/AnnotationFonts.h"
#include "annotation/AnnotationImages.h"
#include "annotation/RealtimeEditorBackView.h"
#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/FrameGeometry.h"
#include "annotation/ZTLineWidthControlItem.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"
#include "platform/NotificationCenter.h"

#include "annotation/support/AnnotationTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

using annotationtest::click;
using annotationtest::press;
using annotationtest::release;

namespace {

// Counts the undo and erase-all commands that arrive, so a test can tell whether a click got
// through, got through twice or was dropped.
struct RecordingBackViewDelegate : RealtimeEditorBackViewDelegte {
    int cancels = 0;
    int erasers = 0;
    void realtimeEditorActionForCancel(RealtimeEditorBackView*) override { ++cancels; }
    void realtimeEditorActionForEraser(RealtimeEditorBackView*) override { ++erasers; }
};

// The toolbar window's part that holds the editor: the editor button at the
// top, the back view below it, as the recording panel lays them out.
struct PaletteFixture {
    // The members are built in this order and destroyed in reverse. The toolbar is the Qt parent
    // of the button and the back view and deletes both, so the two raw pointers below own nothing.
    QWidget toolbar;
    QWidget* editorButton = nullptr;
    RealtimeEditorBackView* backView = nullptr;
    RecordingBackViewDelegate delegate;
    QList<QVariantMap> posted;
    // Built after the list its callback appends to, and before the constructor body runs, so the
    // post made while the palette opens is recorded too.
    platform::ScopedObserver observer{kGraffitStyleChangedNotification,
                                      [this](const platform::Notification& n) { posted.append(n.object.toMap()); }};

    PaletteFixture()
    {
        toolbar.resize(420, 150);
        toolbar.show();
        editorButton = new QWidget(&toolbar);
        editorButton->setGeometry(100, 4, 24, 24);
        backView = new RealtimeEditorBackView(&toolbar);
        // The box leaves 18 at each side: 420 - 36 = 384, the width the opening test expects of
        // the style bar.
        backView->setFrame(QRectF(18, 20, 420 - 36, 100));
        backView->setDelegate(&delegate);
        backView->show();
        backView->showWithControl(editorButton);
        // The palette comes one main-queue step later.
        QApplication::processEvents();
    }
    ZTScreenShotGraffitToolbar* palette() const { return backView->palette(); }
};

} // namespace

TEST(AnnotationPalette, OpeningAnnouncesTheRectangleOnce)
{
    PaletteFixture f;
    ASSERT_NE(f.palette(), nullptr);
    // An ASSERT, since first() below needs a non-empty list. Exactly one post also shows that
    // opening does not announce the tool and its style separately.
    ASSERT_EQ(f.posted.size(), 1);
    const QVariantMap style = f.posted.first();
    EXPECT_EQ(style.value("graffitID").toString(), QStringLiteral("square"));
    // toFloat() would convert an int or a double as well, so the stored type is checked on its
    // own.
    EXPECT_EQ(style.value("graffitLineWidth").typeId(), QMetaType::Float);
    EXPECT_EQ(style.value("graffitLineWidth").toFloat(), 6.0f);
    EXPECT_EQ(style.value("graffitDrawColor").value<QColor>(), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(style.value("graffitFont").value<QFont>(), AnnotationFonts::systemFontOfSize(14));
    EXPECT_EQ(style.value("graffitToolFrame").toRectF(), FrameGeometry::frame(*f.palette()->squareItem()));
    EXPECT_EQ(f.palette()->squareItem()->shownImageName(), QStringLiteral("rectangle-down"));
    EXPECT_TRUE(f.palette()->squareItem()->isSelected());

    // The palette and the style bar in the box (y up).
    EXPECT_EQ(FrameGeometry::frame(*f.palette()), QRectF(5, 45, 374, 32));
    ASSERT_NE(f.backView->styleBarView(), nullptr);
    EXPECT_EQ(FrameGeometry::frame(*f.backView->styleBarView()), QRectF(0, 0, 384, 42));
    // The same bar in Qt's y-down pixels: the box is 100 high, so a 42-high bar at the bottom
    // starts at 100 - 0 - 42 = 58. The palette's 45 in y-up points leaves a gap of 3 above the
    // bar.
    EXPECT_EQ(f.backView->styleBarView()->geometry(), QRect(0, 58, 384, 42));
}

TEST(AnnotationPalette, TheItemsAreTheTenOfTheLayoutWithBlurHidden)
{
    PaletteFixture f;
    const auto& items = f.palette()->items();
    ASSERT_EQ(items.size(), 10);
    // Control IDs in item order. The spelling has to match exactly, "eillpse" included, because
    // the same strings travel in the posts under graffitID.
    const char* ids[] = {"customLine", "arrow", "text", "eillpse", "square", "light", "line", "blur"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(items[i]->controlID(), QString::fromLatin1(ids[i]));
    // The last two items carry no ID. isNull() is stricter than a check for emptiness: a QString
    // built from "" would fail here.
    EXPECT_TRUE(items[8]->controlID().isNull());
    EXPECT_TRUE(items[9]->controlID().isNull());
    EXPECT_EQ(items[0], f.palette()->customLineItem());
    EXPECT_EQ(items[8], f.palette()->cancelItem());
    EXPECT_EQ(f.palette()->lightItem()->normalImageName(), QStringLiteral("hightline-normal"));
    EXPECT_EQ(f.palette()->blurItem()->downImageName(), QStringLiteral("blur_down"));
    EXPECT_TRUE(f.palette()->blurItem()->isHidden());
    for (ScreenShotToolbarItem* item : items) {
        if (item != f.palette()->blurItem())
            EXPECT_FALSE(item->isHidden()) << item->objectName().toStdString();
        // No two visible items overlap.
        for (ScreenShotToolbarItem* other : items) {
            // The hidden blur item is left out, since its place may be shared with a visible one.
            // Items that merely touch pass, as QRect::intersects needs a shared pixel.
            if (item != other && !item->isHidden() && !other->isHidden())
                EXPECT_FALSE(item->geometry().intersects(other->geometry()));
        }
    }
}

TEST(AnnotationPalette, ChoosingTheSelectedToolAgainTurnsTheToolOff)
{
    PaletteFixture f;
    QWidget* styleBar = f.backView->styleBarView();
    click(f.palette()->squareItem());
    ASSERT_EQ(f.posted.size(), 2);
    // Whole-map equality: the post carries the ID as the string "null" and no width, colour, font
    // or frame beside it.
    EXPECT_EQ(f.posted.last(), (QVariantMap{{"graffitID", "null"}}));
    EXPECT_EQ(f.palette()->squareItem()->shownImageName(), QStringLiteral("rectangle-normal"));
    EXPECT_EQ(f.palette()->lastSelectedItem(), nullptr);
    EXPECT_EQ(f.backView->styleBarView(), styleBar); // left as it was
    EXPECT_TRUE(styleBar->isVisible());

    // A width chosen without a tool is announced with the next tool.
    click(f.palette()->sizeControlToolbar()->contentView()->findChildren<ZTLineWidthControlItem*>()[2]);
    EXPECT_EQ(f.posted.last(), (QVariantMap{{"graffitID", "null"}}));
    click(f.palette()->arrowItem());
    EXPECT_EQ(f.posted.last().value("graffitID").toString(), QStringLiteral("arrow"));
    // Item 2 is the 9-wide one. The bar kept that width while no tool was chosen, so it arrives
    // with the arrow in place of the default 6.
    EXPECT_EQ(f.posted.last().value("graffitLineWidth").toFloat(), 9.0f);
}

TEST(AnnotationPalette, ChoosingAnotherToolRebuildsTheStyleBar)
{
    PaletteFixture f;
    click(f.palette()->arrowItem());
    // Kept only to compare addresses. The next choice replaces this bar, so the pointer must not
    // be dereferenced afterwards.
    QWidget* arrowBar = f.backView->styleBarView();
    click(f.palette()->circleItem());
    EXPECT_EQ(f.palette()->arrowItem()->shownImageName(), QStringLiteral("arrow-normal"));
    EXPECT_EQ(f.palette()->circleItem()->shownImageName(), QStringLiteral("eillpse-down"));
    EXPECT_NE(f.backView->styleBarView(), arrowBar);
    EXPECT_EQ(f.posted.last().value("graffitID").toString(), QStringLiteral("eillpse"));
    EXPECT_EQ(f.posted.last().value("graffitToolFrame").toRectF(), FrameGeometry::frame(*f.palette()->circleItem()));

    click(f.palette()->fontItem());
    EXPECT_EQ(f.posted.last().value("graffitID").toString(), QStringLiteral("text"));
    EXPECT_NE(f.backView->styleBarView()->findChild<QWidget*>(QStringLiteral("fontSizePopUp")), nullptr);
    for (const QVariantMap& style : f.posted)
        EXPECT_NE(style.value("graffitID").toString(), QStringLiteral("blur"));
}

TEST(AnnotationPalette, UndoAndEraseReachTheDelegateAndLeaveTheTool)
{
    PaletteFixture f;
    click(f.palette()->cancelItem());
    click(f.palette()->eraserItem());
    // A second click on the same command counts again, whereas a second click on a selected tool
    // turns it off.
    click(f.palette()->eraserItem());
    EXPECT_EQ(f.delegate.cancels, 1);
    EXPECT_EQ(f.delegate.erasers, 2);
    // Still the opening post alone: commands do not announce a style or take the selection from
    // the rectangle, and their own images return to normal.
    EXPECT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.palette()->lastSelectedItem(), f.palette()->squareItem());
    EXPECT_EQ(f.palette()->squareItem()->shownImageName(), QStringLiteral("rectangle-down"));
    EXPECT_EQ(f.palette()->cancelItem()->shownImageName(), QStringLiteral("cancel-normal"));
    EXPECT_EQ(f.palette()->eraserItem()->shownImageName(), QStringLiteral("eraser-normal"));

    // Without a delegate the commands are dropped.
    f.backView->setDelegate(nullptr);
    click(f.palette()->cancelItem());
    EXPECT_EQ(f.delegate.cancels, 1);
}

TEST(AnnotationPalette, ReleasingOutsideAnItemSendsNothing)
{
    PaletteFixture f;
    ScreenShotToolbarItem* line = f.palette()->lineItem();
    press(line, {5, 5});
    EXPECT_EQ(line->shownImageName(), QStringLiteral("line-down"));
    // Positions are in the item's own y-down pixels. The palette is 32 high, so y = 60 is below
    // any item that fits it, and the release must not count as a choice.
    release(line, {5, 60});
    EXPECT_EQ(line->shownImageName(), QStringLiteral("line-normal"));
    EXPECT_EQ(f.posted.size(), 1);
    EXPECT_EQ(f.palette()->squareItem()->shownImageName(), QStringLiteral("rectangle-down"));

    // The selected item keeps its down look after a press released outside.
    ScreenShotToolbarItem* square = f.palette()->squareItem();
    press(square, {5, 5});
    // The look after an abandoned press follows the selection: an unselected item goes back to
    // normal, a selected one to down. No "null" post for switching the tool off goes out either.
    release(square, {5, 60});
    EXPECT_EQ(square->shownImageName(), QStringLiteral("rectangle-down"));
    EXPECT_EQ(f.posted.size(), 1);
}

TEST(AnnotationPalette, AStyleChangeIsAnnouncedWithTheCurrentTool)
{
    PaletteFixture f;
    ZTGraffitSizeControlToolbar* bar = f.palette()->sizeControlToolbar();
    // findChildren returns the items in the order they were added, so index 0 is the 3-wide one.
    click(bar->contentView()->findChildren<ZTLineWidthControlItem*>()[0]);
    ASSERT_EQ(f.posted.size(), 2);
    EXPECT_EQ(f.posted.last().value("graffitID").toString(), QStringLiteral("square"));
    EXPECT_EQ(f.posted.last().value("graffitLineWidth").toFloat(), 3.0f);
}

TEST(AnnotationPalette, EveryImageTheControlsNameIsAmongTheResources)
{
    PaletteFixture f;
    QStringList names;
    for (ScreenShotToolbarItem* item : f.palette()->items())
        names << item->normalImageName() << item->hoverImageName() << item->downImageName();
    for (const char* width : {"small", "mid", "large"})
        for (const char* look : {"-normal", "-hover", "-down"})
            names << QString::fromLatin1(width) + QString::fromLatin1(look);
    // 10 items with 3 looks each make 30, and 3 widths with 3 looks make 9. The hidden blur item
    // counts too.
    EXPECT_EQ(names.size(), 39);
    for (const QString& name : names)
        EXPECT_TRUE(AnnotationImages::exists(name)) << name.toStdString();
}
