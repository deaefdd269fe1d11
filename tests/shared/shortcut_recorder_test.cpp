// The shortcut recorder control's states, driven with synthesised events
// offscreen (no X keycodes: keys are named by Qt's key).
#include "shared/controls/ZTShortcutRecorderControl.h"

#include "platform/HotKeyRegistrar.h"
#include "shared/Lang.h"
#include "shared/support/UiDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

// Keeps the callbacks as text in the order they come, with the mask in hexadecimal, so one list
// comparison checks which came, how often and with what. An empty log means that none was called.
struct Calls : ZTRecordShortcutDelegate {
    void shortcutRecordDidDone(ZTShortcutRecorderControl*, const QString& key, quint64 mask) override
    {
        log.append(QStringLiteral("done %1 %2").arg(key).arg(mask, 0, 16));
    }
    void shortcutRecordDidCancel(ZTShortcutRecorderControl*) override { log.append(QStringLiteral("cancel")); }
    void shortcutRecordClear(ZTShortcutRecorderControl*) override { log.append(QStringLiteral("clear")); }
    QStringList log;
};

// Gives each test a fresh window with one control in it and a log of its callbacks. The window is
// the control's parent and deletes it, so the plain pointer needs no clean-up.
class ShortcutRecorderControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 80);
        control = new ZTShortcutRecorderControl(&window);
        control->setGeometry(20, 20, 220, 24);
        control->setDelegate(&calls);
        window.show();
        window.activateWindow();
        // Recording depends on keyboard focus, which a widget only has in the active window, so
        // the tests must not begin earlier.
        ASSERT_TRUE(uidriver::waitUntil([this] { return window.isActiveWindow(); }));
        uidriver::spin(30);
    }

    void click(const QPointF& at)
    {
        // A press reports the left button as held and a release reports none, as Qt does for real
        // clicks.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, control->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(control, &event);
        }
        // Drawn, so the buttons' places are known.
        control->repaint();
    }
    // This point is left of both buttons, the leftmost of which begins at 220 - 38 = 182, so the
    // click lands on the field itself.
    void clickControl() { click(QPointF(60, 12)); }
    void clickRect(const QRectF& rect) { click(rect.center()); }

    void key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(type, key, modifiers);
        // Sent straight to the control, so the key arrives whether or not the control has the
        // focus.
        QApplication::sendEvent(control, &event);
        control->repaint();
    }
    void press(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { key(QEvent::KeyPress, k, m); }
    void release(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { key(QEvent::KeyRelease, k, m); }

    QWidget window;
    ZTShortcutRecorderControl* control = nullptr;
    Calls calls;
};

} // namespace

TEST_F(ShortcutRecorderControlTest, SetUpShowsTheClickPlaceholderFromTheLanguageFile)
{
    EXPECT_EQ(control->clickPlaceholder(), Lang::LangWithKeys(QStringLiteral("Options:HotkeyClickToSetShortcut")));
    EXPECT_EQ(control->typeShortcutPlaceholder(), Lang::LangWithKeys(QStringLiteral("Options:HotkeyTypeShortcut")));
    EXPECT_FALSE(control->clickPlaceholder().isEmpty());
    EXPECT_FALSE(control->isRecoding());
    // Null means that no key is recorded, which goes with a mask of 0.
    EXPECT_TRUE(control->keyValue().isNull());
    EXPECT_EQ(control->modifierFlagsValue(), 0u);
    EXPECT_EQ(control->focusPolicy(), Qt::ClickFocus);
}

// Follows a whole recording: the click starts it and pauses the global grabs, the modifiers are
// shown while held, and the first usable key ends it, resumes the grabs and reports once.
TEST_F(ShortcutRecorderControlTest, ControlShiftDRecordsAHotKey)
{
    clickControl();
    ASSERT_TRUE(control->isRecordingWithFocus());
    EXPECT_TRUE(platform::HotKeyRegistrar::grabsArePaused());
    EXPECT_FALSE(control->snapbackButtonRect().isEmpty());
    // Nothing is stored yet, so there is nothing to clear and only the snapback button is drawn.
    EXPECT_TRUE(control->clearButtonRect().isEmpty());
    press(Qt::Key_Control);
    // A modifier's own press arrives with the state before it: Shift comes with Control alone. The
    // control has to add the key itself to show "Ctrl+Shift+".
    press(Qt::Key_Shift, Qt::ControlModifier);
    EXPECT_EQ(control->typedModifierFlagsStringValue(), QStringLiteral("Ctrl+Shift+"));
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(control->keyValue(), QStringLiteral("D"));
    EXPECT_EQ(control->modifierFlagsValue(), 0x60000u);
    EXPECT_FALSE(control->isRecoding());
    EXPECT_FALSE(platform::HotKeyRegistrar::grabsArePaused());
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("done D 60000")});
    // Leaving recording keeps the focus; a key now records nothing.
    EXPECT_TRUE(control->hasFocus());
    // Still focused but no longer recording, so Ctrl+E must not replace the stored D.
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(control->keyValue(), QStringLiteral("D"));
}

TEST_F(ShortcutRecorderControlTest, KeysOutsideTheTableAndKeysWithoutModifiersRecordNothing)
{
    clickControl();
    // A letter without a modifier is ignored and the recording goes on.
    press(Qt::Key_S);
    EXPECT_TRUE(control->isRecoding());
    EXPECT_TRUE(control->keyValue().isNull());
    press(Qt::Key_Alt);
    // Escape, semicolon and Page Down have no name in the table, so even with Alt they neither
    // record nor end the recording, and Alt stays shown.
    press(Qt::Key_Escape, Qt::AltModifier);
    press(Qt::Key_Semicolon, Qt::AltModifier);
    press(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_TRUE(control->isRecoding());
    EXPECT_EQ(control->typedModifierFlagsStringValue(), QStringLiteral("Alt+"));
    EXPECT_TRUE(calls.log.isEmpty());
    // The release still reports Alt as held, so the control must take the released key out of the
    // state to arrive at 0.
    release(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(control->modifierFlagsValue(), 0u);
}

TEST_F(ShortcutRecorderControlTest, SnapbackWithAModifierHeldLeavesItShownWithoutACallback)
{
    clickControl();
    press(Qt::Key_Alt);
    // Leaves the recording while Alt is down: its mask 0x80000 stays although no key belongs to
    // it, and neither done nor cancel is reported.
    clickRect(control->snapbackButtonRect());
    EXPECT_FALSE(control->isRecoding());
    EXPECT_EQ(control->modifierFlagsValue(), 0x80000u);
    EXPECT_TRUE(control->keyValue().isNull());
    EXPECT_TRUE(calls.log.isEmpty());
    EXPECT_FALSE(platform::HotKeyRegistrar::grabsArePaused());
}

TEST_F(ShortcutRecorderControlTest, ClearButtonForgetsAStoredHotKey)
{
    // The key is given in lower case and kept in upper case.
    control->setOldShortcutKeyValue(QStringLiteral("s"), 0x80000);
    EXPECT_EQ(control->keyValue(), QStringLiteral("S"));
    clickControl();
    ASSERT_FALSE(control->clearButtonRect().isEmpty());
    // The buttons are 14 wide with 5 between and beside them. Clear spans 201 to 215 in the 220
    // wide control, and snapback 182 to 196.
    EXPECT_EQ(control->clearButtonRect(), QRectF(220 - 19, 5, 14, 14));
    EXPECT_EQ(control->snapbackButtonRect(), QRectF(220 - 38, 5, 14, 14));
    clickRect(control->clearButtonRect());
    EXPECT_FALSE(control->isRecoding());
    EXPECT_TRUE(control->keyValue().isNull());
    EXPECT_EQ(control->modifierFlagsValue(), 0u);
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("clear")});
    EXPECT_TRUE(control->clearButtonRect().isEmpty());
}

TEST_F(ShortcutRecorderControlTest, ReleasingTheModifiersOfAStoredHotKeyThenSnapbackCancels)
{
    control->setOldShortcutKeyValue(QStringLiteral("F5"), 0x140000);
    clickControl();
    // Pressing and releasing a modifier during recording drops the stored F5, so the clear button
    // goes and snapback moves into its place at 201.
    press(Qt::Key_Alt);
    release(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(control->keyValue().isNull());
    EXPECT_EQ(control->modifierFlagsValue(), 0u);
    // Now only the snapback button, at the right end.
    EXPECT_EQ(control->snapbackButtonRect(), QRectF(220 - 19, 5, 14, 14));
    clickRect(control->snapbackButtonRect());
    EXPECT_FALSE(control->isRecoding());
    // Here snapback does report a cancel, unlike when it is clicked with a modifier still held.
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("cancel")});
}

// Losing the active window counts as clearing and not as snapping back: the stored key is gone,
// the delegate hears "clear", and the grabs run again.
TEST_F(ShortcutRecorderControlTest, AnotherWindowTakingTheActivationClearsTheRecording)
{
    control->setOldShortcutKeyValue(QStringLiteral("t"), 0x80000);
    clickControl();
    ASSERT_TRUE(control->isRecoding());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(uidriver::waitUntil([&] { return other.isActiveWindow(); }));
    EXPECT_FALSE(control->isRecoding());
    EXPECT_TRUE(control->keyValue().isNull());
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("clear")});
    EXPECT_FALSE(platform::HotKeyRegistrar::grabsArePaused());
}

TEST_F(ShortcutRecorderControlTest, TwoControlsBothRecordAndTheGrabPauseFollowsTheFocus)
{
    auto* second = new ZTShortcutRecorderControl(&window);
    second->setGeometry(20, 50, 220, 24);
    second->show();
    Calls secondCalls;
    second->setDelegate(&secondCalls);
    {
        // Destroying a third control must not disturb the two that remain.
        ZTShortcutRecorderControl passing(&window); // made and destroyed meanwhile
    }
    clickControl();
    EXPECT_TRUE(platform::HotKeyRegistrar::grabsArePaused());
    // The second takes the focus: the first stops drawing as recording.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The click helper is bound to the fixture's control, so the same press and release are
        // built here for the second one.
        QMouseEvent event(type, QPointF(60, 12), second->mapToGlobal(QPointF(60, 12)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(second, &event);
    }
    EXPECT_TRUE(second->isRecordingWithFocus());
    EXPECT_FALSE(control->isRecordingWithFocus());
    // The first control's loss of focus must not end the pause that the second now needs,
    // whichever of the two changes is handled first.
    EXPECT_TRUE(platform::HotKeyRegistrar::grabsArePaused());
    QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::AltModifier);
    QApplication::sendEvent(second, &k);
    EXPECT_EQ(second->keyValue(), QStringLiteral("K"));
    // The result goes to the second control's own delegate.
    EXPECT_EQ(secondCalls.log, QStringList{QStringLiteral("done K 80000")});
    EXPECT_FALSE(platform::HotKeyRegistrar::grabsArePaused());

    clickControl();
    // No separate press of Control comes before it, so the modifier is taken from the key event
    // itself.
    press(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(control->keyValue(), QStringLiteral("F2"));
    EXPECT_FALSE(platform::HotKeyRegistrar::grabsArePaused());
}

// The naming is a static function of the event and needs no widget. Letters, digits, function keys
// and some punctuation have names, while semicolon, Page Down and Space give an empty one, which
// is how the recorder knows to ignore them.
TEST(ShortcutRecorderKeys, KeysAreNamedByTheHotKeyTable)
{
    struct Case {
        int key;
        QString name;
    };
    for (const Case& c : {Case{Qt::Key_C, QStringLiteral("C")}, Case{Qt::Key_K, QStringLiteral("K")},
                          Case{Qt::Key_F2, QStringLiteral("F2")}, Case{Qt::Key_F15, QStringLiteral("F15")},
                          Case{Qt::Key_7, QStringLiteral("7")}, Case{Qt::Key_BracketLeft, QStringLiteral("[")},
                          Case{Qt::Key_Slash, QStringLiteral("/")}, Case{Qt::Key_Semicolon, QString()},
                          Case{Qt::Key_PageDown, QString()}, Case{Qt::Key_Space, QString()}}) {
        // The event carries no native key code, so the name can come only from Qt's key value.
        const QKeyEvent event(QEvent::KeyPress, c.key, Qt::ControlModifier);
        EXPECT_EQ(ZTShortcutRecorderControl::keyNameForKeyEvent(&event), c.name) << c.key;
    }
}
