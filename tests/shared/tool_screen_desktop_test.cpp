// Under the test desktop: DUMMY0 (primary) at 0,0 and DUMMY1 at 1920,0, both
// 1920x1080, no EDID. Rectangles and points in model coordinates.
#include "shared/ToolScreen.h"

#include "platform/support/FocusWindow.h"
#include "shared/support/StderrCapture.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

namespace {

// An id stays 0 when its connector is not among the active displays, so the first test asserts
// that both are non-zero before it compares them with anything.
struct Ids {
    qint64 left = 0;
    qint64 right = 0;
};

// Finds the two ids by connector name at run time, so that no test depends on the numbers the
// platform hands out.
Ids displayIds()
{
    const auto displays = platform::Displays::activeDisplays();
    Ids ids;
    for (const auto& d : displays) {
        if (d.connector == QLatin1String("DUMMY0"))
            ids.left = d.displayId;
        if (d.connector == QLatin1String("DUMMY1"))
            ids.right = d.displayId;
    }
    return ids;
}

} // namespace

TEST(ToolScreenDesktop, EachScreenCarriesItsDisplay)
{
    const Ids ids = displayIds();
    ASSERT_NE(ids.left, 0);
    ASSERT_NE(ids.right, 0);
    EXPECT_EQ(ToolScreen::numberOfScreens(), 2);

    // QList equality is sensitive to order, so this also fixes the sequence: left display first,
    // then right. The ids are narrowed to 32 bits to match the list's element type.
    QList<quint32> all;
    quint32 count = 0;
    ToolScreen::getAllDisplays(&all, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(all, (QList<quint32>{quint32(ids.left), quint32(ids.right)}));

    for (const auto& screen : platform::Displays::activeDisplays()) {
        const auto info = ToolScreen::getScreenInfoWithScreen(&screen);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->GetDisplayID(), screen.connector == QLatin1String("DUMMY0") ? ids.left : ids.right);
        EXPECT_EQ(info->GetScreenFrame(), screen.frame);
        // A null and an empty QString compare equal, so this accepts either. The display name
        // checks further down use isNull() where only null will do.
        EXPECT_EQ(info->GetScreenName(), QStringLiteral(""));
        EXPECT_EQ(info->GetScaleFactor(), 1.0);

        // Goes the other way, from the id back to a screen; a mismatch here would mean the two
        // look-ups disagree about which display an id belongs to.
        const auto found = ToolScreen::getScreenWithWindowDisplayId(info->GetDisplayID());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->connector.toStdString(), screen.connector.toStdString());
    }
    EXPECT_FALSE(ToolScreen::getScreenWithWindowDisplayId(12345).has_value());
    EXPECT_TRUE(ToolScreen::getDisplayNameFromDisplayID(ids.right).isNull()); // no EDID
    EXPECT_TRUE(ToolScreen::getDisplayNameFromDisplayID(12345).isNull());
}

TEST(ToolScreenDesktop, FirstScreenIsThePrimary)
{
    const auto first = ToolScreen::getFirstScreen();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->connector.toStdString(), "DUMMY0");
    EXPECT_TRUE(first->primary);
    EXPECT_EQ(first->frame, QRectF(0, 0, 1920, 1080));
}

TEST(ToolScreenDesktop, PointLookUp)
{
    const Ids ids = displayIds();
    struct Case {
        QPointF point;
        qint64 expected;
    };
    // With 1920 wide displays, x = 1919.5 is still on the left and x = 1920 is already on the
    // right. The point (2500, -50) shows that y is raised to 0, because the fallback to the
    // primary would have given the left id. At y = 1080 the point is just past the last row, so
    // the right display no longer holds it.
    const Case cases[] = {
        {{100, 100}, ids.left},
        {{2500, 500}, ids.right},
        {{1919.5, 1079}, ids.left},
        {{1920, 0}, ids.right},    // the shared edge belongs to the right-hand one
        {{2500, -50}, ids.right},  // a negative y counts as 0
        {{100, -1}, ids.left},
        {{9000, 100}, ids.left},   // under no display: the primary
        {{2500, 1080}, ids.left},  // above both: the primary
    };
    for (const Case& c : cases) {
        const auto info = ToolScreen::getScreenInfoWithPoint(c.point);
        ASSERT_TRUE(info.has_value()) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(info->GetDisplayID(), c.expected) << c.point.x() << "," << c.point.y();
        // Both outputs start with values the call has to replace: id must become the expected one,
        // and "x" must turn into a null name, as these displays have no EDID.
        qint64 id = 0;
        QString name = QStringLiteral("x");
        ToolScreen::getScreenDisplayId(&id, &name, c.point);
        EXPECT_EQ(id, c.expected);
        EXPECT_TRUE(name.isNull());
    }
}

TEST(ToolScreenDesktop, RectLookUp)
{
    const Ids ids = displayIds();
    struct Case {
        QRectF rect;
        qint64 expected;
    };
    // The straddling case runs from x = 1800 to 2200, with 120 units on the left and 280 on the
    // right. The left one still wins, so the order of the displays decides and not the larger
    // overlap.
    const Case cases[] = {
        {{100, 100, 400, 300}, ids.left},
        {{2000, 100, 300, 300}, ids.right},
        {{1800, 100, 400, 300}, ids.left},    // straddling: the first it intersects
        {{2000, 900, 300, 300}, ids.right},   // partly above the right one
        {{10000, 0, 10, 10}, ids.left},       // on no display: the primary
        {{2500, 500, 0, 0}, ids.left},        // an empty rectangle intersects nothing
    };
    for (const Case& c : cases) {
        const auto info = ToolScreen::getScreenInfoWithRect(c.rect);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->GetDisplayID(), c.expected)
            << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height();
    }
    // No screen: the zero rectangle, so the primary.
    qint64 id = 0;
    // The cast selects the overload taking a Screen pointer. The name output is null as well, so
    // the id must be delivered without it.
    ToolScreen::getScreenDisplayId(&id, nullptr, static_cast<const ToolScreen::Screen*>(nullptr));
    EXPECT_EQ(id, ids.left);
}

// The window covers x 2400 to 2800, wholly inside DUMMY1, so an answer naming the right display
// can't come from a fallback to the primary. The lock is created before the window and therefore
// released after it is gone.
TEST(ToolScreenDesktop, MainScreenInfoFollowsTheFocusAndIsLogged)
{
    const Ids ids = displayIds();
    testenv::DesktopLock lock(QStringLiteral("input"));
    testdesktop::FocusWindow window(QRect(2400, 300, 400, 300));
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!window.takeFocus())
            continue;
        // Created anew in each round, so the log that is checked holds the output of this attempt
        // alone.
        testsupport::StderrCapture capture;
        const auto info = ToolScreen::getMainScreenInfo();
        const QString log = capture.text();
        // Focus may move away while the call runs, and the answer could then describe another
        // screen. Such a round is dropped and tried again; a result counts if the window had the
        // focus both before and after.
        if (!window.hasFocus())
            continue;
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->GetDisplayID(), ids.right);
        EXPECT_EQ(info->GetScreenFrame(), QRectF(1920, 0, 1920, 1080));
        EXPECT_TRUE(log.contains(QStringLiteral("frame x :1920.000000 y :0.000000 w:1920.000000 h:1080.000000")))
            << log.toStdString();
        return;
    }
    // Reached when none of the 50 rounds kept the focus from start to end; a good round returns
    // from the test above.
    FAIL() << "could not keep the keyboard focus";
}
