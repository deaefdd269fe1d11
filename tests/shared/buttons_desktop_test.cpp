// Buttons under a real pointer on the test desktop (DUMMY0 at 0,0 and DUMMY1
// at 1920,0, both 1920x1080).
#include "shared/controls/ZTButton.h"

#include "shared/controls/RecordedAreaClearance.h"
#include "shared/controls/ZTToolTips.h"
#include "platform/WindowGeometry.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

// Drives the real X pointer through xdotool, so widgets get genuine enter and leave events instead
// of synthesised ones. xdotool counts X pixels while mapToGlobal() returns Qt's device-independent
// ones, so the two agree at a scale factor of 1.
bool movePointer(const QPoint& global)
{
    return uidriver::xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
}

} // namespace

TEST(ButtonsDesktop, ToolTipOpensBesideThePointerAndToItsLeftAtTheDisplaysRightEdge)
{
    // Declared first and so destroyed last, after the windows and buttons of the test are gone.
    testenv::DesktopLock input(QStringLiteral("input"));
    struct Case {
        QPoint windowAt;
        bool opensLeft;
    };
    // The pointer rests 60 right of the window's corner and the tip begins 12 further on. A window
    // at 1790 puts them at 1850 and 1862, leaving 58 pixels before the edge at 1920, too few for
    // this tip. A window at 2320 puts the tip at 2392: past the first display's edge, yet it opens
    // to the right, because the edge that counts is that of the pointer's own display.
    for (const Case c : {Case{{300, 300}, false}, Case{{1920 - 130, 500}, true}, Case{{1920 + 400, 300}, false},
                         Case{{3840 - 130, 600}, true}}) {
        // With no window manager to place or frame it, the window stands exactly where it is asked
        // to, which the pixel sums below rely on.
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setGeometry(QRect(c.windowAt, QSize(120, 60)));
        ZTButton button(&window);
        button.setGeometry(10, 10, 100, 30);
        button.setTitle(QStringLiteral("Stop"));
        button.setToolTip(QStringLiteral("Stop the recording"));
        ASSERT_TRUE(uidriver::showAndWait(&window));
        // Parks the pointer outside the window first, so that the next move is a real entry into
        // the button.
        movePointer(window.mapToGlobal(QPoint(0, 0)) + QPoint(-20, -20));
        uidriver::spin(100);

        const QPoint pointer = button.mapToGlobal(QPoint(50, 15));
        ASSERT_TRUE(movePointer(pointer));
        ZTToolTips* tips = ZTToolTips::sharedTooltipsWindow();
        // Full opacity marks the end of the fade-in, so the frame is measured on a tip that has
        // fully appeared.
        ASSERT_TRUE(uidriver::waitUntil([tips] { return tips->isVisible() && tips->alpha() == 1.0; }, 3000))
            << c.windowAt.x();
        const QRect frame = tips->geometry();
        // QRect::bottom() is the last row inside the rectangle, y + height - 1. Adding 1 gives the
        // lower edge, which meets the pointer's row when the tip stands directly above it.
        EXPECT_EQ(frame.bottom() + 1, pointer.y()) << c.windowAt.x();
        if (c.opensLeft)
            EXPECT_EQ(frame.x(), pointer.x() + 12 - frame.width() - 5) << c.windowAt.x();
        else
            EXPECT_EQ(frame.x(), pointer.x() + 12) << c.windowAt.x();
        EXPECT_EQ(tips->label()->text(), QStringLiteral("Stop the recording"));

        // The cases share one tip window, so it has to be hidden again before the next case can
        // start from the same state.
        ASSERT_TRUE(movePointer(window.mapToGlobal(QPoint(0, 0)) + QPoint(-20, -20)));
        EXPECT_TRUE(uidriver::waitUntil([tips] { return !tips->isVisible(); }, 3000));
    }
}

// A tip whose box would show over the area being recorded opens below the
// pointer; where it would be over the area there too, it does not open.
TEST(ButtonsDesktop, ATipKeepsOffTheRecordedArea)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(QRect(QPoint(400, 400), QSize(120, 60)));
    ZTButton button(&window);
    button.setGeometry(10, 10, 100, 30);
    button.setToolTip(QStringLiteral("Stop the recording"));
    ASSERT_TRUE(uidriver::showAndWait(&window));
    // The window at 400, 400 puts the pointer at 460, 425. The first area then covers rows 0 to
    // 415, which a tip standing on the pointer would overlap.
    const QPoint pointer = button.mapToGlobal(QPoint(50, 15));
    const struct {
        const char* what;
        QRect area; // Qt's pixels, y down
        bool shows;
    } cases[] = {
        {"the area above the pointer", {QPoint(0, 0), QPoint(1000, pointer.y() - 10)}, true},
        {"the area above and below it", {QPoint(0, 0), QPoint(1000, pointer.y() - 10)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rectangles are converted before they are joined. QRectF's |= yields the bounding
        // rectangle, so the rows down to 415 and those from 435 to 635 become one block that also
        // takes in the strip around the pointer.
        QRectF area = platform::WindowGeometry::specRectFromQtRect(QRectF(c.area));
        if (!c.shows)
            area |= platform::WindowGeometry::specRectFromQtRect(QRectF(0, pointer.y() + 10, 1000, 200));
        RecordedAreaClearance::setArea(area);
        movePointer(QPoint(300, 300));
        ZTToolTips* tips = ZTToolTips::sharedTooltipsWindow();
        ASSERT_TRUE(uidriver::waitUntil([tips] { return !tips->isVisible(); }, 3000));
        ASSERT_TRUE(movePointer(pointer));
        // Seeing the wait begin and then end proves that the show delay has run out. Without these
        // two steps the second case would pass simply because the tip was not due yet.
        ASSERT_TRUE(uidriver::waitUntil([tips] { return tips->isWaiting(); }, 3000));
        ASSERT_TRUE(uidriver::waitUntil([tips] { return !tips->isWaiting(); }, 3000));
        uidriver::spin(50);
        if (c.shows) {
            ASSERT_TRUE(uidriver::waitUntil([tips] { return tips->isVisible() && tips->alpha() == 1.0; }, 3000));
            EXPECT_EQ(tips->geometry().top(), pointer.y()) << "below the pointer";
            // The window is larger than the box it shows: kExtraHeight comes off the top and
            // kExtraWidth off the right. Just the remaining box has to stay clear of the area.
            const QRectF box(tips->x(), tips->y() + ZTToolTips::kExtraHeight, tips->width() - ZTToolTips::kExtraWidth,
                             tips->height() - ZTToolTips::kExtraHeight);
            EXPECT_FALSE(QRectF(c.area).intersects(box));
        } else {
            EXPECT_FALSE(tips->isVisible()) << "a tip over the area";
        }
    }
    // The area is set through a static call, not on this window, so it would outlast the test and
    // move the tips of later ones in the same process.
    RecordedAreaClearance::clear();
    movePointer(QPoint(300, 300));
}

// The pause button of the recording panel: clicked under the pointer, it
// pauses and its tip becomes "Resume" while the pointer stays on it.
TEST(ButtonsDesktop, ATipChangedUnderThePointerShowsItsNewText)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(QRect(QPoint(400, 400), QSize(120, 60)));
    ZTButton pause(&window);
    pause.setGeometry(10, 10, 100, 30);
    pause.setToolTip(QStringLiteral("Pause"));
    QObject::connect(&pause, &QPushButton::clicked, [&pause] { pause.setToolTip(QStringLiteral("Resume")); });
    ASSERT_TRUE(uidriver::showAndWait(&window));
    movePointer(QPoint(300, 300));
    uidriver::spin(100);

    ASSERT_TRUE(movePointer(pause.mapToGlobal(QPoint(50, 15))));
    ZTToolTips* tips = ZTToolTips::sharedTooltipsWindow();
    ASSERT_TRUE(uidriver::waitUntil([tips] { return tips->isVisible() && tips->alpha() == 1.0; }, 3000));
    EXPECT_EQ(tips->label()->text(), QStringLiteral("Pause"));

    // The pointer is not moved between the click and the check, so the new text has to appear
    // without a second entry into the button.
    ASSERT_TRUE(uidriver::xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(uidriver::waitUntil([tips] { return tips->isVisible() && tips->label()->text() == QLatin1String("Resume"); },
                                    3000))
        << tips->label()->text().toStdString();
    ASSERT_TRUE(movePointer(QPoint(300, 300)));
    EXPECT_TRUE(uidriver::waitUntil([tips] { return !tips->isVisible(); }, 3000));
}

TEST(ButtonsDesktop, HoverButtonResizedUnderTheRestingPointerKeepsTheHoverImage)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    const ControlImage normal = ControlImage::named(QStringLiteral("gallery-folder"));
    const ControlImage hover = ControlImage::named(QStringLiteral("gallery-folder-hover"));
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(600, 400, 200, 200);
    HoverButton button(QRect(10, 10, 30, 30), normal, hover, &window);
    ASSERT_TRUE(uidriver::showAndWait(&window));
    // This point lies in the window but outside the button, both at its first size (10 to 40) and
    // after it has grown (10 to 130), so it serves as the start and as the way out.
    movePointer(window.mapToGlobal(QPoint(190, 190)));
    uidriver::spin(150);
    EXPECT_EQ(button.currentImage(), normal);

    ASSERT_TRUE(movePointer(button.mapToGlobal(QPoint(15, 15))));
    ASSERT_TRUE(uidriver::waitUntil([&] { return button.currentImage() == hover; }));
    // The button grows while the pointer rests on it. The hover image must survive the resize
    // itself, and then a move to a spot that the old geometry did not cover.
    button.setGeometry(10, 10, 120, 120);
    uidriver::spin(100);
    EXPECT_EQ(button.currentImage(), hover);
    ASSERT_TRUE(movePointer(button.mapToGlobal(QPoint(100, 100)))); // inside only the new area
    uidriver::spin(150);
    EXPECT_EQ(button.currentImage(), hover);
    ASSERT_TRUE(movePointer(window.mapToGlobal(QPoint(190, 190))));
    EXPECT_TRUE(uidriver::waitUntil([&] { return button.currentImage() == normal; }));
}
