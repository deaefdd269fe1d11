// The shortcut recorder and the popover under real keys and clicks on the
// test desktop (DUMMY0 at 0,0 and DUMMY1 at 1920,0, both 1920x1080).
#include "shared/controls/ZTPopover.h"
#include "shared/controls/ZTShortcutRecorderControl.h"
#include "shared/controls/ZTViewMenu.h"

#include "shared/ToolHotKey.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

// Keeps the delegate's callbacks as text in the order they came, so one comparison covers kind,
// key and modifiers. The mask is written in hexadecimal: Ctrl+Shift+F5 becomes "done F5 60000".
struct Calls : ZTRecordShortcutDelegate {
    void shortcutRecordDidDone(ZTShortcutRecorderControl*, const QString& key, quint64 mask) override
    {
        log.append(QStringLiteral("done %1 %2").arg(key).arg(mask, 0, 16));
    }
    void shortcutRecordClear(ZTShortcutRecorderControl*) override { log.append(QStringLiteral("clear")); }
    QStringList log;
};

} // namespace

TEST(ControlsDesktop, RecorderTakesRealKeysWhileTheGlobalHotKeysRest)
{
    // Real keys and clicks go to the whole desktop, so the lock is taken before the hot key is
    // registered and held until the test ends.
    testenv::DesktopLock input(QStringLiteral("input"));
    int fired = 0;
    // Registered before the recorder exists, with the same combination that is recorded later, so
    // that the two really compete for Alt+S.
    ASSERT_TRUE(ToolHotKey::registerHotKeyMonoitorWithName(
        QStringLiteral("alt s"), QStringLiteral("HotKeyStartRecord"), [&fired](const QString&) { ++fired; }, nullptr));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Hot keys"));
    window.setGeometry(500, 300, 320, 90);
    auto* control = new ZTShortcutRecorderControl(&window);
    control->setGeometry(30, 30, 240, 24);
    Calls calls;
    control->setDelegate(&calls);
    ASSERT_TRUE(uidriver::showAndWait(&window));
    // Keyboard input goes to the active window. Being visible is not enough for the keys below to
    // arrive here.
    ASSERT_TRUE(uidriver::waitUntil([&] { return window.isActiveWindow(); }));

    // A click, then Ctrl+Shift+F5 from the keyboard.
    ASSERT_TRUE(uidriver::click(control));
    // The click is handled by the event loop. Keys sent before the recorder has the focus would go
    // elsewhere and the wait for a callback would time out.
    ASSERT_TRUE(uidriver::waitUntil([&] { return control->isRecordingWithFocus(); }));
    ASSERT_TRUE(uidriver::key(QStringLiteral("ctrl+shift+F5")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return !calls.log.isEmpty(); }));
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("done F5 60000")});
    EXPECT_EQ(ToolHotKey::stringFromHotModifiterFlagsValue(control->modifierFlagsValue(), control->keyValue()),
              QStringLiteral("ctrl shift F5"));

    // While it records, Alt+S is recorded and the global hot key stays silent.
    ASSERT_TRUE(uidriver::click(control));
    ASSERT_TRUE(uidriver::waitUntil([&] { return control->isRecordingWithFocus(); }));
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+s")));
    ASSERT_TRUE(uidriver::waitUntil([&] { return calls.log.size() == 2; }));
    // A hot key that wrongly fired could arrive after the recorder's callback. The extra time lets
    // it show up, so that zero below is not just a check made too early.
    uidriver::spin(150);
    EXPECT_EQ(calls.log.last(), QStringLiteral("done S 80000"));
    EXPECT_EQ(fired, 0);
    // Recording over: the hot key works again.
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+s")));
    EXPECT_TRUE(uidriver::waitUntil([&] { return fired == 1; }));

    // The clear button empties it.
    ASSERT_TRUE(uidriver::click(control));
    // The rectangle is empty until the control offers its clear button, and the centre of an empty
    // rectangle is no place to click.
    ASSERT_TRUE(uidriver::waitUntil([&] { return !control->clearButtonRect().isEmpty(); }));
    ASSERT_TRUE(uidriver::clickAt(control->mapToGlobal(control->clearButtonRect().center().toPoint())));
    ASSERT_TRUE(uidriver::waitUntil([&] { return calls.log.size() == 3; }));
    EXPECT_EQ(calls.log.last(), QStringLiteral("clear"));
    EXPECT_TRUE(control->keyValue().isNull());
    EXPECT_EQ(control->modifierFlagsValue(), 0u);
    // The callback holds a reference to the local counter, so the registration is ended while that
    // counter still exists.
    ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(QStringLiteral("HotKeyStartRecord"));
}

TEST(ControlsDesktop, PopoverBelowItsButtonOnEitherDisplayAndAboveItAtTheBottom)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    struct Case {
        QPoint windowAt;
        bool above;
    };
    // In the third case the button covers y 1015 to 1045 of a display 1080 high, which leaves 35
    // below it, so the popover has to go above. In the fourth it covers x 1810 to 1900, close to
    // the border between the displays.
    for (const Case c : {Case{{400, 200}, false}, Case{{2400, 200}, false}, Case{{2400, 1080 - 80}, true},
                         Case{{1920 - 120, 200}, false}}) {
        // Without a frame and without the window manager, the window stands exactly where the case
        // puts it, even close to an edge.
        QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        window.setGeometry(QRect(c.windowAt, QSize(110, 60)));
        auto* button = new QPushButton(QStringLiteral("Record"), &window);
        button->setGeometry(10, 15, 90, 30);
        ASSERT_TRUE(uidriver::showAndWait(&window));

        // The popover deletes itself after closing, so the test watches it through a guarded
        // pointer that turns null instead of dangling.
        QPointer<ZTPopover> popover = new ZTPopover;
        auto* menu = new ZTViewMenu;
        int chosen = 0;
        menu->addViewMenuItem(new ZTViewMenuItem(QStringLiteral("Region"), [&](ZTViewMenuItem*) { ++chosen; }, &window));
        menu->addViewMenuItem(new ZTViewMenuItem(QStringLiteral("Full screen"), {}, nullptr));
        popover->popoverContentView(menu, button, 3);
        const QPointer<PopoverWindow> popup = popover->window();
        ASSERT_TRUE(uidriver::waitUntil([&] { return popup && popup->isVisible(); }));
        // Lets a late change of activation do its work first. If that closed the popover, the next
        // line names the cause instead of leaving the geometry checks to use a null pointer.
        uidriver::spin(100);
        ASSERT_TRUE(popup) << "closed by another window taking the activation";

        const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect content(popup->contentView()->mapToGlobal(QPoint(0, 0)), popup->contentView()->size());
        // The popover was asked for edge 3 in each case, so edge 1 at the bottom of the display is
        // its own choice.
        EXPECT_EQ(popup->contentView()->preferredEdge(), c.above ? 1u : 3u) << c.windowAt.x();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. In the first case
        // the button starts at y 215 and is 30 high: bottom() is 244 and the content must start at
        // 245, touching it without overlap.
        if (c.above)
            EXPECT_EQ(content.bottom() + 1, anchor.top()) << c.windowAt.x();
        else
            EXPECT_EQ(content.top(), anchor.bottom() + 1) << c.windowAt.x();
        // The centre of the button decides which display counts. In the fourth case it is at x
        // 1854, so the limit is 1920 and the content must end by 1907 instead of running over onto
        // DUMMY1.
        const int displayRight = anchor.center().x() < 1920 ? 1920 : 3840;
        EXPECT_LE(content.right() + 1, displayRight - 13) << c.windowAt.x();

        // A real click on the first row chooses it and closes the popover.
        const QWidget* row = menu->menuItems().first();
        ASSERT_TRUE(uidriver::clickAt(row->mapToGlobal(row->rect().center())));
        EXPECT_TRUE(uidriver::waitUntil([&] { return chosen == 1; })) << c.windowAt.x();
        EXPECT_TRUE(uidriver::waitUntil([&] { return popover.isNull(); })) << c.windowAt.x();
    }
}

// Where the popover opens depends on the room the display leaves: a test of the desktop.
TEST(ZTPopover, ChoosingARowClosesThePopoverBeforeTheActionRuns)
{
    testenv::DesktopLock input(QStringLiteral("input")); // the popover takes the pointer and the keyboard
    QWidget window;
    window.resize(300, 200);
    window.show();
    QWidget anchor(&window);
    anchor.setGeometry(20, 20, 80, 30);
    anchor.show();

    bool closedBeforeAction = false;
    int actions = 0;
    QPointer<ZTPopover> popover = new ZTPopover;
    auto* menu = new ZTViewMenu;
    auto* row = new ZTViewMenuItem(
        QStringLiteral("Upload to FTP"),
        [&](ZTViewMenuItem*) {
            ++actions;
            // Sampled inside the action, the one place where the order can be seen. The popover
            // must be closed but still exist as an object, since its deletion comes later.
            closedBeforeAction = popover && !popover->isOpen();
        },
        &window);
    menu->addViewMenuItem(row);
    popover->popoverContentView(menu, &anchor, 3);
    ASSERT_TRUE(popover->isOpen());
    QPointer<PopoverWindow> popup = popover->window();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(menu->delegate(), popover.data());
    EXPECT_EQ(popup->contentView()->preferredEdge(), 3u);
    // The content view adds 13 to the menu's height and nothing to its width.
    EXPECT_EQ(popup->contentView()->size(), menu->size() + QSize(0, 13));

    // Called directly instead of through the pointer, so the action has run by the time the call
    // returns and the next lines need no wait.
    menu->clickAt(row->geometry().center());
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(closedBeforeAction);
    EXPECT_FALSE(popup->isVisible());
    // The popover, its window and the menu are gone once the loop runs.
    QPointer<ZTViewMenu> menuGone(menu);
    uidriver::spin(50);
    // Deletions put off with deleteLater can stay queued while a test runs its own short loops.
    // Asking for this event type delivers them now.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull());
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(menuGone.isNull());
}

TEST(ControlsDesktop, ClickOutsideClosesThePopoverAndRunsNoRow)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(700, 300, 300, 300);
    auto* button = new QPushButton(QStringLiteral("Help"), &window);
    button->setGeometry(10, 10, 80, 30);
    ASSERT_TRUE(uidriver::showAndWait(&window));

    QPointer<ZTPopover> popover = new ZTPopover;
    auto* menu = new ZTViewMenu;
    int chosen = 0;
    menu->addViewMenuItem(new ZTViewMenuItem(QStringLiteral("Tutorial"), [&](ZTViewMenuItem*) { ++chosen; }, nullptr));
    popover->popoverContentView(menu, button, 3);
    ASSERT_TRUE(uidriver::waitUntil([&] { return popover && popover->window()->isVisible(); }));
    uidriver::spin(100);
    // A popover that had already closed by itself would satisfy the wait below without the click
    // having done anything.
    ASSERT_TRUE(popover);
    // Far from the button, yet inside the test's own 300 x 300 window, so the click does not land
    // on something else on the desktop.
    ASSERT_TRUE(uidriver::clickAt(window.mapToGlobal(QPoint(280, 280))));
    EXPECT_TRUE(uidriver::waitUntil([&] { return popover.isNull(); }));
    EXPECT_EQ(chosen, 0);
}
