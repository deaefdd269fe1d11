// Drop-down view menus and the popover that shows them, offscreen. Geometry
// in model points (y up), displays as on the test desktop: (0, 0, 1920, 1080)
// and (1920, 0, 1920, 1080).
#include "shared/controls/ZTPopover.h"
#include "shared/controls/ZTViewMenu.h"

#include "shared/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace {

// Keeps the titles in the order the menu reports them, so a test can check both how often the
// delegate was told and about which row. A null item becomes a null string.
struct Recorder : ZTViewMenuDelegate {
    void viewMenu(ZTViewMenu*, ZTViewMenuItem* item) override { told.append(item ? item->title() : QString()); }
    QStringList told;
};

} // namespace

TEST(ZTViewMenu, RowsStackFromTheTopWithTheirHeightsAndTheWidestTitle)
{
    ZTViewMenu menu;
    auto* a = new ZTViewMenuItem(QStringLiteral("Record region"), {}, nullptr);
    auto* b = new ZTViewMenuItem(QStringLiteral("Full screen"), {}, nullptr);
    b->setImage(ControlImage::named(QStringLiteral("gallery-record")));
    auto* c = new ZTViewMenuItem(QStringLiteral("Webcam"), {}, nullptr);
    menu.addViewMenuItem(a);
    menu.addViewMenuItem(b);
    menu.addViewMenuItem(ZTViewMenuItem::separateItem());
    menu.addViewMenuItem(c);

    const QList<ZTViewMenuItem*> rows = menu.menuItems();
    ASSERT_EQ(rows.size(), 4);
    const int heights[] = {36, 36, 15, 36};
    // Running sums of the heights below a top margin of 10: 10 + 36 = 46, 46 + 36 = 82, and 82 +
    // 15 = 97 after the shorter separator.
    const int tops[] = {10, 46, 82, 97};
    // Title widths depend on the font, so the expected width starts from the menu's own measure
    // instead of a fixed number.
    const int width = int(std::ceil(68 + menu.maxTitleWidth()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i]->height(), heights[i]) << i;
        EXPECT_EQ(rows[i]->y(), tops[i]) << i; // the first row added is on top
        EXPECT_EQ(rows[i]->width(), width) << i;
        EXPECT_EQ(rows[i]->viewMenu(), &menu);
        EXPECT_EQ(rows[i]->parentWidget(), &menu);
    }
    EXPECT_EQ(menu.height(), 143); // 10 + 123 + 10
    EXPECT_EQ(menu.width(), width);
    EXPECT_GT(menu.maxTitleWidth(), 0);
    EXPECT_TRUE(rows[2]->isSeparate());

    // A wider title widens every row; a narrower one changes nothing.
    const double before = menu.maxTitleWidth();
    menu.addViewMenuItem(new ZTViewMenuItem(QStringLiteral("Record the region chosen last time"), {}, nullptr));
    EXPECT_GT(menu.maxTitleWidth(), before);
    for (ZTViewMenuItem* row : menu.menuItems())
        EXPECT_EQ(row->width(), menu.width());
    const double wide = menu.maxTitleWidth();
    menu.addViewMenuItem(new ZTViewMenuItem(QStringLiteral("x"), {}, nullptr));
    EXPECT_EQ(menu.maxTitleWidth(), wide);

    // A new content offset lays the rows out again.
    menu.setContentOffset(QPointF(30, 4));
    // The first row's top is now the offset's y, 4 instead of 10, and the fixed part of the width
    // has grown from 68 to 88.
    EXPECT_EQ(menu.menuItems().first()->y(), 4);
    EXPECT_EQ(menu.menuItems().first()->width(), int(std::ceil(88 + wide)));
}

TEST(ZTViewMenu, ClicksTellTheDelegateAndSendEnabledRowsActions)
{
    // Behavior 0 leaves the clicked row unmarked and 1 marks it, even when it is disabled. Sending
    // the action depends on the row instead: it must be enabled and no separator.
    struct Case {
        qint64 behavior;
        bool enabled;
        bool separator;
        bool sends;
        bool marked;
    };
    for (const Case c : {Case{0, true, false, true, false}, Case{0, false, false, false, false},
                         Case{1, true, false, true, true}, Case{1, false, false, false, true},
                         Case{0, true, true, false, false}}) {
        ZTViewMenu menu;
        menu.setBehavior(c.behavior);
        Recorder delegate;
        menu.setDelegate(&delegate);
        QObject target;
        QList<ZTViewMenuItem*> senders;
        ZTViewMenuItem* row = c.separator ? ZTViewMenuItem::separateItem()
                                          : new ZTViewMenuItem(QStringLiteral("Microphone"),
                                                               [&](ZTViewMenuItem* sender) { senders.append(sender); },
                                                               &target);
        row->setEnabled(c.enabled);
        menu.addViewMenuItem(new ZTViewMenuItem(QStringLiteral("None"), {}, nullptr));
        menu.addViewMenuItem(row);
        menu.clickAt(row->geometry().center());
        // The delegate hears of the click even when the row is disabled or a separator; just the
        // action is held back.
        EXPECT_EQ(delegate.told, QStringList{row->title()});
        EXPECT_EQ(senders.size(), c.sends ? 1 : 0) << c.behavior << c.enabled;
        if (c.sends)
            EXPECT_EQ(senders.first(), row);
        EXPECT_EQ(row->isSelected(), c.marked);
        EXPECT_FALSE(menu.menuItems().first()->isSelected());
        menu.clickAt(QPointF(5, 2)); // in the top margin: no row
        EXPECT_EQ(delegate.told.size(), 1);
    }
}

TEST(ZTViewMenu, RowsKeepTheirStateAndDropActionsOfDestroyedTargets)
{
    // A row that is in no menu. Its null title is turned into an empty one that is not null, and
    // its size is still 0 by 0.
    ZTViewMenuItem unnamed(QString(), {}, nullptr);
    EXPECT_EQ(unnamed.title(), QStringLiteral(""));
    EXPECT_FALSE(unnamed.title().isNull());
    EXPECT_EQ(unnamed.size(), QSize(0, 0));
    EXPECT_TRUE(unnamed.isEnabled());
    EXPECT_FALSE(unnamed.isSeparate());
    // The row keeps an enabled flag of its own, apart from the widget's. Qt delivers no mouse
    // events to a disabled widget, and a click on a disabled row still has to reach the delegate.
    unnamed.setEnabled(false);
    EXPECT_FALSE(unnamed.isEnabled());
    EXPECT_TRUE(unnamed.QWidget::isEnabled()); // still takes the mouse

    int sent = 0;
    auto* target = new QObject;
    ZTViewMenu menu;
    // The target is watched, not owned: once it is deleted the callback is no longer called,
    // although the row stays in the menu and can be clicked.
    auto* row = new ZTViewMenuItem(QStringLiteral("Help"), [&](ZTViewMenuItem*) { ++sent; }, target);
    menu.addViewMenuItem(row);
    EXPECT_TRUE(row->targetAnswersAction());
    delete target;
    EXPECT_FALSE(row->targetAnswersAction());
    menu.clickAt(row->geometry().center());
    EXPECT_EQ(sent, 0);
}

// The content is centred on the anchor, x = 400 + 20 - 75 = 345, and hangs below it, y = 900 - 156
// = 744. Where that would leave the screen, as with 100 - 156 = -56, it sits on top of the anchor
// at 100 + 30 = 130 and the edge turns from 3 to 1.
TEST(ZTPopover, PlacementFlipsAtTheBottomAndStaysInsideTheSidesOnBothDisplays)
{
    const QRectF left(0, 0, 1920, 1080);
    const QRectF right(1920, 0, 1920, 1080);
    const QSizeF content(150, 156); // a 143-point menu and the 13-point arrow strip
    struct Case {
        const char* name;
        QRectF anchor;
        QRectF screen;
        QRectF frame;
        quint64 edge;
        // The wanted x minus the x used, so the arrow can still point at the anchor. At the right,
        // 1910 - 75 = 1835 is held to 1920 - 150 - 13 = 1757, which leaves 78; at the left, -65 is
        // raised to 13, which leaves -78.
        double arrowOffset;
    };
    const Case cases[] = {
        {"centred below", {400, 900, 40, 30}, left, {345, 744, 150, 156}, 3, 0},
        {"second display", {2400, 900, 40, 30}, right, {2345, 744, 150, 156}, 3, 0},
        {"flips at the bottom", {400, 100, 40, 30}, left, {345, 130, 150, 156}, 1, 0},
        {"flips on the second display", {3000, 20, 40, 30}, right, {2945, 50, 150, 156}, 1, 0},
        {"just fits above the bottom", {400, 156, 40, 30}, left, {345, 0, 150, 156}, 3, 0},
        // Anchor centre 10 points from the left side: x would be -65.
        {"clamped at the left", {0, 900, 20, 30}, left, {13, 744, 150, 156}, 3, -78},
        {"clamped at the second display's left", {1920, 900, 20, 30}, right, {1933, 744, 150, 156}, 3, -78},
        {"clamped at the right", {1900, 900, 20, 30}, left, {1757, 744, 150, 156}, 3, 78},
        {"clamped at the second display's right", {3820, 900, 20, 30}, right, {3677, 744, 150, 156}, 3, 78},
        {"into the margin", {1825, 900, 20, 30}, left, {1757, 744, 150, 156}, 3, 3},
        {"just outside the margin", {1820, 900, 20, 30}, left, {1755, 744, 150, 156}, 3, 0},
    };
    for (const Case& c : cases) {
        const PopoverWindow::Placement placement = PopoverWindow::place(c.anchor, content, 3, c.screen);
        EXPECT_EQ(placement.contentFrame, c.frame) << c.name;
        EXPECT_EQ(placement.edge, c.edge) << c.name;
        EXPECT_DOUBLE_EQ(placement.arrowOffset, c.arrowOffset) << c.name;
    }
}

TEST(ZTPopover, ArrowStaysEightPointsFromTheBodysEnds)
{
    struct Case {
        double width, offset, start;
    };
    for (const Case c : {Case{150, 0, 68.5}, Case{150, -78, 8}, Case{150, -60, 8.5}, Case{150, 78, 129},
                         Case{150, 60, 128.5}, Case{40, 0, 13.5}}) {
        EXPECT_DOUBLE_EQ(PopoverWindowContentView::arrowStart(c.width, c.offset), c.start) << c.offset;
    }
}

TEST(ZTPopover, ContentViewAddsTheArrowStripOnItsEdge)
{
    // The strip adds 13 on one side: right for edge 0, bottom for 1, left for 2, top for 3. Just
    // the left and top strips move the shown view, as Qt counts from the top left. The value 7
    // gets no strip.
    struct Case {
        quint64 edge;
        QSize size;
        QPoint viewAt; // Qt's top-left of the shown view
    };
    for (const Case c : {Case{0, {113, 50}, {0, 0}}, Case{1, {100, 63}, {0, 0}}, Case{2, {113, 50}, {13, 0}},
                         Case{3, {100, 63}, {0, 13}}, Case{7, {100, 50}, {0, 0}}}) {
        auto* view = new QWidget;
        view->resize(100, 50);
        PopoverWindowContentView content(view, c.edge);
        EXPECT_EQ(content.size(), c.size) << c.edge;
        EXPECT_EQ(view->pos(), c.viewAt) << c.edge;
        EXPECT_EQ(view->size(), QSize(100, 50));
    }
}

TEST(ZTPopover, ClickOnTheArrowStripClosesIt)
{
    QWidget anchor;
    anchor.resize(80, 30);
    anchor.show();
    // The popover deletes itself after closing; the QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<ZTPopover> popover = new ZTPopover;
    auto* menu = new ZTViewMenu;
    menu->addViewMenuItem(new ZTViewMenuItem(QStringLiteral("Help"), {}, nullptr));
    popover->popoverContentView(menu, &anchor, 3);
    PopoverWindow* popup = popover->window();
    ASSERT_TRUE(popup);
    PopoverWindowContentView* content = popup->contentView();
    // A point of the strip beside the arrow, in the window.
    const QPointF strip = QPointF(content->pos()) + QPointF(2, content->popView()->y() - 3);
    // x = 2 is left of the arrow, which starts at 8 or later, and 3 above the view is still inside
    // the 13-point strip.
    QMouseEvent press(QEvent::MouseButtonPress, strip, popup->mapToGlobal(strip), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
    // Both states count as closed here: still there but not open, or deleted already.
    EXPECT_FALSE(popover.isNull() ? popover->isOpen() : false);
    uidriver::spin(20);
    // deleteLater only posts an event, which plain event processing can leave queued; sending it
    // here gets the deletion done before the last check.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull());
}
