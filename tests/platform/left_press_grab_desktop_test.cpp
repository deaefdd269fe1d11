// The grab of the left button on the test desktop's server against another
// client's grabs of it on the root window: it takes the button when nobody
// else holds it; it is refused when another client holds it with some
// modifiers only (plain presses still free) or takes the plain presses
// too, and says which.

#include "platform/LeftPressGrab.h"

#include "support/DesktopLock.h"
#include "support/OtherXClient.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using Refusal = platform::LeftPressGrab::Refusal;

TEST(LeftPressGrabDesktop, AnotherClientsGrabOfTheLeftButtonIsReportedForWhatItLeavesFree)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    const struct {
        const char* other;
        bool holds;
        quint16 modifiers;
        bool started;
        Refusal why;
    } cases[] = {
        {"nobody", false, 0, true, Refusal::None},
        {"Super+click", true, XCB_MOD_MASK_4, false, Refusal::HeldWithModifiers},
        {"Ctrl+Alt+click", true, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, false, Refusal::HeldWithModifiers},
        {"a plain click", true, 0, false, Refusal::Held},
        {"a click with any modifiers", true, XCB_MOD_MASK_ANY, false, Refusal::Held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        testsupport::OtherXClient other;
        if (c.holds)
            ASSERT_TRUE(other.grabButton(1, c.modifiers));
        platform::LeftPressGrab grab;
        Refusal why = Refusal::NoConnection;
        EXPECT_EQ(grab.start([](const platform::LeftPressGrab::Event&) {}, &why), c.started);
        EXPECT_EQ(grab.isRunning(), c.started);
        EXPECT_EQ(why, c.why);
        grab.stop();
        // The check of plain presses let go of its own grab: the other
        // client can take the plain button now.
        if (c.why == Refusal::HeldWithModifiers)
            EXPECT_TRUE(other.grabButton(1, 0)) << "our check kept a grab";
    }
}
