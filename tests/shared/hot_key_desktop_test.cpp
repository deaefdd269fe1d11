// System-wide hot keys on the test desktop, pressed through XTEST.
#include "shared/ToolHotKey.h"

#include "platform/HotKeyRegistrar.h"
#include "support/OtherXClient.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

namespace {

const QString kStart = QStringLiteral("HotKeyStartRecord");
const QString kStop = QStringLiteral("HotKeyStopRecord");

// The lock keys as the server has them now.
quint16 lockState()
{
    // A connection of its own asks the server directly, whatever events Qt has or has not handled
    // yet. Without a reply the mask reads as no lock at all.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    const quint16 mask = reply ? reply->mask : 0;
    std::free(reply);
    xcb_disconnect(c);
    return mask;
}
bool capsLockOn() { return lockState() & XCB_MOD_MASK_LOCK; }
// Num Lock sits on Mod2 in the usual X keymaps; the tests rely on that here and in the grabs they
// try.
bool numLockOn() { return lockState() & XCB_MOD_MASK_2; }

using OtherClient = testsupport::OtherXClient;

// Takes the input lock for the length of a test and leaves the desktop as it was: both
// registrations gone and both lock keys off, even when a test stops halfway.
class HotKeyDesktop : public ::testing::Test {
protected:
    void TearDown() override
    {
        ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStart);
        ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStop);
        // The lock keys toggle and belong to the server, not to this process. Pressing one without
        // looking would switch it on for the next test.
        if (capsLockOn())
            uidriver::key(QStringLiteral("Caps_Lock"));
        if (numLockOn())
            uidriver::key(QStringLiteral("Num_Lock"));
    }

    // Presses the combination and lets the presses arrive.
    void press(const QString& combination)
    {
        ASSERT_TRUE(uidriver::key(combination));
        // A fixed time instead of a wait for a condition, because callers also check that a press
        // did not fire, and there is nothing to wait for then.
        uidriver::spin(250);
    }

    bool registerKey(const QString& text, const QString& key, int* counter, platform::Error* error = nullptr)
    {
        return ToolHotKey::registerHotKeyMonoitorWithName(
            text, key,
            [this, counter](const QString& fired) {
                ++*counter;
                // Keeps the text the callback is given, which is the text as registered ("alt K")
                // and not a name made from the key pressed.
                lastText = fired;
            },
            nullptr, error);
    }

    // As a member the lock is released only after TearDown, which may still have to press keys.
    testenv::DesktopLock input{QStringLiteral("input")};
    QString lastText;
};

} // namespace

TEST_F(HotKeyDesktop, FiresOncePerPressWithAndWithoutLockKeysAndNotAfterUnregistering)
{
    int fired = 0;
    ASSERT_TRUE(registerKey(QStringLiteral("alt s"), kStart, &fired));
    press(QStringLiteral("alt+s"));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(lastText, QStringLiteral("alt s"));

    press(QStringLiteral("s"));        // without its modifier
    press(QStringLiteral("ctrl+alt+s")); // with one too many
    EXPECT_EQ(fired, 1);

    press(QStringLiteral("Num_Lock"));
    // Were the lock not really on, the next press would just repeat the plain case. X matches a
    // grab on the exact modifiers, so Alt+S under Num Lock is another combination.
    ASSERT_TRUE(numLockOn());
    press(QStringLiteral("alt+s"));
    EXPECT_EQ(fired, 2);
    // Off again, so that the next step tries Caps Lock alone before both are combined.
    press(QStringLiteral("Num_Lock"));

    press(QStringLiteral("Caps_Lock"));
    ASSERT_TRUE(capsLockOn());
    press(QStringLiteral("alt+s"));
    EXPECT_EQ(fired, 3);
    press(QStringLiteral("Num_Lock"));
    press(QStringLiteral("alt+s")); // both locks
    EXPECT_EQ(fired, 4);
    press(QStringLiteral("Caps_Lock"));
    press(QStringLiteral("Num_Lock"));

    ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStart);
    EXPECT_EQ(ToolHotKey::findEntityWithUserDefineName(kStart), nullptr);
    press(QStringLiteral("alt+s"));
    EXPECT_EQ(fired, 4);
    // All four grabs are gone: another program may take each of them.
    OtherClient other;
    // X refuses a grab on a key and modifiers that another client holds, so success with each of
    // the four masks shows that none was left behind.
    for (const int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
        EXPECT_TRUE(other.grab(XK_s, quint16(XCB_MOD_MASK_1 | locks))) << locks;
    other.ungrabAll();
}

TEST_F(HotKeyDesktop, HeldKeyFiresOnce)
{
    int fired = 0;
    ASSERT_TRUE(registerKey(QStringLiteral("alt s"), kStart, &fired));
    // A single xdotool run holds the keys for 1.2 seconds, long enough for the usual auto-repeat
    // to send further presses that must not count.
    ASSERT_TRUE(uidriver::xdotool({QStringLiteral("keydown"), QStringLiteral("alt+s"), QStringLiteral("sleep"),
                                   QStringLiteral("1.2"), QStringLiteral("keyup"), QStringLiteral("s+alt")}));
    uidriver::spin(250);
    EXPECT_EQ(fired, 1);
    // The key must work again after its release, so ignoring repeats may not block later presses.
    press(QStringLiteral("alt+s"));
    EXPECT_EQ(fired, 2);
}

TEST_F(HotKeyDesktop, KeyAnotherClientHoldsIsAReportedFailure)
{
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_t, XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT));
    int fired = 0;
    platform::Error error;
    EXPECT_FALSE(registerKey(QStringLiteral("alt shift t"), kStop, &fired, &error));
    EXPECT_EQ(error.domain, QStringLiteral("HotKeyRegistrarErrorDomain"));
    EXPECT_EQ(error.code, platform::HotKeyRegistrar::KeyTaken);
    // A refused registration leaves no entity, so a lookup cannot take the key for an active one.
    EXPECT_EQ(ToolHotKey::findEntityWithUserDefineName(kStop), nullptr);
    other.ungrabAll();
    // Nothing of ours stayed grabbed, and once the other program lets go the key is free for us.
    ASSERT_TRUE(registerKey(QStringLiteral("alt shift t"), kStop, &fired));
    press(QStringLiteral("alt+shift+t"));
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeyDesktop, UnknownTextsAreRefusedWithoutAGrab)
{
    int fired = 0;
    // Each text is wrong in its own way: a key that is not accepted, an unknown modifier, a
    // doubled space, and the semicolon, for which the registrar has no name either.
    for (const char* text : {"alt escape", "super s", "alt  s", "ctrl ;"}) {
        platform::Error error;
        EXPECT_FALSE(registerKey(QString::fromLatin1(text), kStart, &fired, &error)) << text;
        EXPECT_EQ(error.code, platform::HotKeyRegistrar::UnknownText) << text;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
        EXPECT_EQ(ToolHotKey::findEntityWithUserDefineName(kStart), nullptr);
    }
}

TEST_F(HotKeyDesktop, RegistrationsAreOnePerKeyWithRisingIdentifiers)
{
    int fired = 0;
    // An empty text means no hot key: the call succeeds but stores no entity, and unregistering
    // afterwards does no harm.
    EXPECT_TRUE(registerKey(QStringLiteral(""), kStart, &fired));
    EXPECT_TRUE(platform::HotKeyRegistrar::exists());
    EXPECT_EQ(ToolHotKey::findEntityWithUserDefineName(kStart), nullptr);
    ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStart); // nothing to do

    ASSERT_TRUE(registerKey(QStringLiteral("alt s"), kStart, &fired));
    // The number is copied here because the entity is removed by the next line.
    const quint64 first = ToolHotKey::findEntityWithUserDefineName(kStart)->hotKeyRef;
    ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStart);
    ASSERT_TRUE(registerKey(QStringLiteral("ctrl alt p"), kStart, &fired));
    const auto entity = ToolHotKey::findEntityWithUserDefineName(kStart);
    ASSERT_NE(entity, nullptr);
    // Identifiers are not reused: the later registration under the same name gets a higher one, so
    // an old reference cannot stand for the new hot key.
    EXPECT_GT(entity->hotKeyRef, first);
    EXPECT_EQ(entity->hotKeyName, QStringLiteral("ctrl alt p"));
    EXPECT_EQ(entity->userDefineName, kStart);
    // A lookup by name would return one entity even if a second had been left behind, so the whole
    // list is counted.
    int forStart = 0;
    for (const auto& e : ToolHotKey::entities())
        forStart += e->userDefineName == kStart;
    EXPECT_EQ(forStart, 1);
}

TEST_F(HotKeyDesktop, RegisteringAgainReleasesTheKeysEarlierCombination)
{
    int fired = 0;
    ASSERT_TRUE(registerKey(QStringLiteral("alt s"), kStart, &fired));
    // Changed without unregistering first, then cleared.
    ASSERT_TRUE(registerKey(QStringLiteral("alt K"), kStart, &fired));
    // Silence here shows that the second registration released the first combination by itself.
    press(QStringLiteral("alt+s"));
    EXPECT_EQ(fired, 0);
    press(QStringLiteral("alt+k")); // the K key, by its name
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(lastText, QStringLiteral("alt K"));
    // Clearing goes through registration too: the empty text must release Alt+K as well as store
    // nothing.
    ASSERT_TRUE(registerKey(QStringLiteral(""), kStart, &fired));
    EXPECT_EQ(ToolHotKey::findEntityWithUserDefineName(kStart), nullptr);
    press(QStringLiteral("alt+k"));
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeyDesktop, PressesDoNotReachADestroyedTarget)
{
    int fired = 0;
    auto* target = new QObject;
    ASSERT_TRUE(ToolHotKey::registerHotKeyMonoitorWithName(
        QStringLiteral("ctrl ["), kStart, [&fired](const QString&) { ++fired; }, target));
    press(QStringLiteral("ctrl+bracketleft"));
    EXPECT_EQ(fired, 1);
    // Deleted without unregistering. The registration may remain until TearDown, but its callback
    // must not run once the target is gone.
    delete target;
    press(QStringLiteral("ctrl+bracketleft"));
    EXPECT_EQ(fired, 1);
}

TEST_F(HotKeyDesktop, KeyNamesOfKeycodesFollowTheUnshiftedSymbol)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(xcb_connect(nullptr, nullptr));
    struct Case {
        xcb_keysym_t keysym;
        QString name;
    };
    // The last two keys do exist on the keyboard but have no name in the registrar, so an empty
    // text is expected for them.
    for (const Case& c : {Case{XK_c, QStringLiteral("c")}, Case{XK_k, QStringLiteral("k")},
                          Case{XK_F2, QStringLiteral("f2")}, Case{XK_bracketright, QStringLiteral("]")},
                          Case{XK_semicolon, QString()}, Case{XK_Next, QString()}}) {
        // The list ends with a zero and belongs to the caller. One keysym may sit on several
        // keycodes; the first is enough here.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, c.keysym);
        ASSERT_TRUE(codes && *codes);
        EXPECT_EQ(platform::HotKeyRegistrar::keyNameForKeycode(*codes), c.name) << c.keysym;
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
}

// This process's hot keys go with its input lock and come back with it: the
// test that takes the lock next finds the key free, even while this process
// lives on (its X connection, and the grabs on it, go only at its end).
TEST(HotKeyDesktopLock, TheHotKeysGoWithTheInputLockAndComeBackWithIt)
{
    // Declared outside the scopes, because the same registration counts both before and after the
    // lock is given up.
    int fired = 0;
    {
        testenv::DesktopLock input(QStringLiteral("input"));
        ASSERT_TRUE(ToolHotKey::registerHotKeyMonoitorWithName(
            QStringLiteral("alt F11"), kStart, [&](const QString&) { ++fired; }, nullptr));
        ASSERT_TRUE(uidriver::key(QStringLiteral("alt+F11")));
        // Proves that the grab was in place. Otherwise the other client's success below would say
        // nothing about a release.
        ASSERT_TRUE(uidriver::waitUntil([&] { return fired == 1; }));
    }
    // Another program may have the key now (no other test uses Alt+F11).
    {
        // The scope ends this client before the lock is taken back, as its grab must not stand in
        // the way of ours.
        OtherClient other;
        EXPECT_TRUE(other.grab(XK_F11, XCB_MOD_MASK_1)) << "still grabbed after the input lock went";
    }
    // Nothing is registered again here: taking the lock alone has to bring the grab back, and the
    // next press raises the count to 2.
    testenv::DesktopLock input(QStringLiteral("input"));
    ASSERT_TRUE(uidriver::key(QStringLiteral("alt+F11")));
    EXPECT_TRUE(uidriver::waitUntil([&] { return fired == 2; })) << "not grabbed again with the lock";
    ToolHotKey::unregisterHotKeyMonitorWithUserDefineName(kStart);
}
