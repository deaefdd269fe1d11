// The arithmetic of choosing a region, case by case: the release rule, the
// handles, resizing and moving, the bubble, the panel, the steppers, the
// presets, the tips box, snapping and the rectangle handed to the recorder.
// All in overlay-local points (origin bottom left, y up).

#include "region/RegionGeometry.h"

#include "platform/Displays.h"

#include <gtest/gtest.h>

#include <QSize>

namespace {

using namespace RegionGeometry;

std::string text(const QRectF& r)
{
    return QString::asprintf("(%g, %g, %g, %g)", r.x(), r.y(), r.width(), r.height()).toStdString();
}

#define EXPECT_RECT(actual, expected) EXPECT_EQ(text(actual), text(expected))

const QSizeF kDisplay(1920, 1080);

} // namespace

TEST(RegionGeometry, ReleaseRule)
{
    struct Case {
        const char* what;
        QRectF selection;
        QPointF release;
        QSizeF display;
        QRectF expected;
    };
    const Case cases[] = {
        {"a click on an empty overlay anchors the top-left corner", {}, {500, 600}, kDisplay, {500, 416, 336, 184}},
        {"100 points from the right edge: width 100", {}, {1820, 600}, kDisplay, {1820, 416, 100, 184}},
        {"101 points from the right edge: 102, one past", {}, {1819, 600}, kDisplay, {1819, 416, 102, 184}},
        {"300x100 at 500 grows to 336x184, top stays", {200, 500, 300, 100}, {500, 600}, kDisplay,
         {200, 416, 336, 184}},
        {"grown below the bottom is clipped to 150", {200, 50, 400, 100}, {0, 0}, kDisplay, {200, 0, 400, 150}},
        {"odd sizes become even, the top edge stays", {10, 10, 401, 301}, {0, 0}, kDisplay, {10, 9, 402, 302}},
        {"large enough and even: unchanged", {100, 100, 640, 360}, {0, 0}, kDisplay, {100, 100, 640, 360}},
        {"past the top is clipped", {100, 1000, 400, 200}, {0, 0}, kDisplay, {100, 1000, 400, 80}},
        {"past the left is clipped", {-50, 100, 400, 200}, {0, 0}, kDisplay, {0, 100, 350, 200}},
        {"a click at the top-left corner of the display", {}, {0, 1080}, kDisplay, {0, 896, 336, 184}},
        {"a click at the bottom: clipped, then even", {}, {300, 101}, kDisplay, {300, -1, 336, 102}},
        {"on a small display", {}, {10, 1000}, QSizeF(1280, 1024), {10, 816, 336, 184}},
    };
    for (const Case& c : cases)
        EXPECT_RECT(normalizedRect(c.selection, c.release, c.display), c.expected) << c.what;
}

TEST(RegionGeometry, RecordableRectLiesOnTheDisplayWithEvenSizes)
{
    struct Case {
        QRectF selection;
        QRectF expected;
    };
    const Case cases[] = {
        {{1819, 416, 102, 184}, {1819, 416, 100, 184}},  // the one point past the edge goes
        {{300, -1, 336, 102}, {300, 1, 336, 100}},       // evening put it below the display
        {{100, 399, 640, 185}, {100, 400, 640, 184}},    // an odd height from the stepper; top kept
        {{10.6, 20.4, 401.9, 302.2}, {10.6, 20.6, 400, 302}},
        {{100, 100, 640, 360}, {100, 100, 640, 360}},
        {{-200, 100, 2400, 360}, {0, 100, 1920, 360}},   // wider than the display after a move
        {{1919, 100, 1, 100}, {}},                       // nothing of 2x2 left
        {{2000, 100, 300, 300}, {}},                     // wholly off the display
    };
    for (const Case& c : cases)
        EXPECT_RECT(recordableRect(c.selection, kDisplay), c.expected) << text(c.selection);
}

TEST(RegionGeometry, HandlesAreTestedBeforeTheInside)
{
    const QRectF r(100, 100, 400, 200);
    EXPECT_RECT(handleRect(r, Handle::LeftTop), QRectF(96, 296, 8, 8));
    EXPECT_RECT(handleRect(r, Handle::MidBottom), QRectF(296, 96, 8, 8));
    EXPECT_RECT(handleRect(r, Handle::MidRight), QRectF(496, 196, 8, 8));
    EXPECT_TRUE(handleRect(r, 9).isNull());
    struct Case {
        QPointF point;
        int expected;
    };
    const Case cases[] = {
        {{97, 303}, Handle::LeftTop},     // 3 points outside the corner
        {{103, 297}, Handle::LeftTop},    // inside, within 4 points of the corner
        {{300, 300}, Handle::MidTop},
        {{503, 303}, Handle::RightTop},
        {{100, 200}, Handle::MidLeft},
        {{500, 200}, Handle::MidRight},
        {{100, 100}, Handle::LeftBottom},
        {{300, 97}, Handle::MidBottom},
        {{503, 97}, Handle::RightBottom},
        {{300, 200}, Handle::Inside},
        {{105, 105}, Handle::Inside},     // just past a handle
        {{95, 95}, Handle::Outside},      // 5 points out: beyond the handle
        {{700, 200}, Handle::Outside},
        {{104, 100}, Handle::Inside},     // the handle's right edge is not in it
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointInResizeRect(r, c.point), c.expected) << c.point.x() << "," << c.point.y();
    // An empty selection holds no point, though its handles do.
    EXPECT_EQ(pointInResizeRect(QRectF(0, 0, 0, 0), QPointF(200, 200)), Handle::Outside);
}

TEST(RegionGeometry, DrawingSpansThePressAndThePointer)
{
    EXPECT_RECT(drawnRect({500, 300}, {200, 700}), QRectF(200, 300, 300, 400));
    EXPECT_RECT(drawnRect({500, 300}, {500, 300}), QRectF(500, 300, 0, 0));
}

TEST(RegionGeometry, DraggingResizesFlipsAndMoves)
{
    const QRectF t(400, 300, 400, 200); // left 400, right 800, bottom 300, top 500
    struct Case {
        const char* what;
        int code;
        QPointF pointer;
        QPointF previous;
        QRectF expected;
    };
    const Case cases[] = {
        {"left-top keeps right and bottom", Handle::LeftTop, {300, 600}, {}, {300, 300, 500, 300}},
        {"mid-top moves the top only", Handle::MidTop, {999, 650}, {}, {400, 300, 400, 350}},
        {"right-top keeps left and bottom", Handle::RightTop, {900, 550}, {}, {400, 300, 500, 250}},
        {"mid-left keeps the right edge", Handle::MidLeft, {350, 0}, {}, {350, 300, 450, 200}},
        {"mid-right past the left edge flips", Handle::MidRight, {200, 400}, {}, {200, 300, 200, 200}},
        {"left-bottom keeps right and top", Handle::LeftBottom, {500, 100}, {}, {500, 100, 300, 400}},
        {"mid-bottom past the top flips", Handle::MidBottom, {0, 700}, {}, {400, 500, 400, 200}},
        {"right-bottom keeps left and top", Handle::RightBottom, {1000, 250}, {}, {400, 250, 600, 250}},
        {"inside moves by the step", Handle::Inside, {510, 420}, {500, 400}, {410, 320, 400, 200}},
        {"a move past the left edge pins x at 0", Handle::Inside, {0, 400}, {500, 400}, {0, 300, 400, 200}},
        {"a move past the right pins the right edge", Handle::Inside, {2000, 400}, {500, 400},
         {1520, 300, 400, 200}},
        {"a move past the top pins the top edge", Handle::Inside, {500, 1400}, {500, 400}, {400, 880, 400, 200}},
        {"outside changes nothing", Handle::Outside, {10, 10}, {500, 400}, t},
        {"no handle changes nothing", Handle::None, {10, 10}, {500, 400}, t},
        {"a resize past the right edge shifts, never shrinks", Handle::MidRight, {2000, 400}, {},
         {320, 300, 1600, 200}},
    };
    for (const Case& c : cases)
        EXPECT_RECT(draggedRect(t, t, c.code, c.pointer, c.previous, kDisplay), c.expected) << c.what;

    // Wider than the display: shifted to the right edge, so x goes negative.
    EXPECT_RECT(draggedRect(QRectF(0, 0, 2000, 200), QRectF(0, 0, 2000, 200), Handle::Inside, {10, 0}, {0, 0},
                            kDisplay),
                QRectF(-80, 0, 2000, 200));
    // A resize keeps the current rectangle's other axis, not the one at the press.
    EXPECT_RECT(draggedRect(QRectF(400, 310, 400, 210), t, Handle::MidRight, {900, 0}, {}, kDisplay),
                QRectF(400, 310, 500, 210));
}

TEST(RegionGeometry, SizeBubblePlaceArrowAndText)
{
    struct Case {
        QRectF selection;
        double parentHeight;
        QPointF origin;
        bool arrow;
        double arrowX; // for a 16-point pointer
    };
    const Case cases[] = {
        {{10, 100, 400, 300}, 1080, {0, 405}, true, 6},        // near the left edge
        {{40, 100, 400, 300}, 1080, {0, 405}, true, 32},       // 40: 40 to the left
        {{500, 100, 400, 300}, 1080, {460, 405}, true, 32},    // pointer centred on the left edge
        {{500, 700, 400, 345}, 1080, {460, 1043}, false, 32},  // top within 42 of the display's top
        {{500, 600, 400, 438}, 1080, {460, 1043}, true, 32},   // top at 1038: still just above
        {{500, 100, 400, 975}, 1080, {460, 1043}, false, 32},  // pushed down over the selection
        {{1860, 1000, 60, 80}, 1080, {1790, 1043}, false, 62},  // at the top right: kept on the display
    };
    for (const Case& c : cases) {
        const QPointF origin = sizeBubbleOrigin(c.selection, QSizeF(1920, c.parentHeight));
        EXPECT_EQ(origin, c.origin) << text(c.selection);
        EXPECT_EQ(sizeBubbleShowsArrow(c.selection, origin), c.arrow) << text(c.selection);
        EXPECT_EQ(sizeBubbleArrowX(c.selection, origin, 16), c.arrowX) << text(c.selection);
    }
    // x and y from the display's top-left corner to the selection's: a box
    // whose top is 40 points below the top of a 1080-point display reads 40.
    EXPECT_EQ(sizeText(QRectF(10, 440, 600, 600), 1080), QStringLiteral("10:40 600x600"));
    EXPECT_EQ(sizeText(QRectF(12.7, 30.2, 401, 302), 1080), QStringLiteral("12:747 401x302"));
    EXPECT_EQ(sizeText(QRectF(10.6, 20.4, 401.9, 302.2), 1080), QStringLiteral("10:757 401x302"));
    EXPECT_EQ(sizeText(QRectF(-3.7, 5, 20, 0), 1080), QStringLiteral("-3:1075 20x0"));
    EXPECT_EQ(sizeText(QRectF(100, 500, -20, -100), 1080), QStringLiteral("80:580 20x100")) << "normalised first";
}

TEST(RegionGeometry, SizePanelPlace)
{
    struct Case {
        QRectF selection;
        QPointF expected;
    };
    const QSizeF panel(600, 50);
    const Case cases[] = {
        {{100, 300, 640, 360}, {140, 245}},
        {{100, 20, 640, 360}, {140, 5}},     // bottom at 20: over the selection
        {{10, 300, 200, 100}, {5, 245}},     // narrower than the panel near the left edge
        {{1500, 300, 400, 100}, {1300, 245}}, // nothing limits the right
    };
    for (const Case& c : cases)
        EXPECT_EQ(regionPanelOrigin(c.selection, panel), c.expected) << text(c.selection);
}

TEST(RegionGeometry, SteppersKeepTheLeftOrTopEdge)
{
    EXPECT_RECT(widthSteppedRect(QRectF(100, 400, 336, 184), 337.9), QRectF(100, 400, 337, 184));
    EXPECT_RECT(heightSteppedRect(QRectF(100, 400, 336, 184), 185), QRectF(100, 399, 336, 185));
    EXPECT_RECT(heightSteppedRect(QRectF(100, 400, 336, 184), 183), QRectF(100, 401, 336, 183));
    // A width pushed past the display's edge stays there until the next release.
    EXPECT_RECT(widthSteppedRect(QRectF(1700, 400, 336, 184), 400), QRectF(1700, 400, 400, 184));
}

TEST(RegionGeometry, Presets)
{
    EXPECT_EQ(presetSize(QStringLiteral("720P 1280x720 (16:9)")), QSize(1280, 720));
    EXPECT_EQ(presetSize(QStringLiteral("iPad/iPad2 1024x768 (4:3)")), QSize(1024, 768));
    EXPECT_EQ(presetSize(QStringLiteral("iPhone4/4S 960x640 (3:2)")), QSize(960, 640));
    EXPECT_FALSE(presetSize(QStringLiteral("720P")).has_value());
    EXPECT_FALSE(presetSize(QStringLiteral("720P 1280by720")).has_value());
    EXPECT_FALSE(presetSize(QStringLiteral("720P 0x720")).has_value());

    const QSizeF small(1440, 900);
    struct Case {
        QSize preset;
        QRectF selection;
        QRectF expected;
    };
    const Case cases[] = {
        {{1280, 720}, {500, 300, 336, 184}, {0, 0, 1280, 720}},     // past the right: to x 0; below: y 0
        {{1920, 1080}, {0, 0, 336, 184}, {0, 0, 1440, 900}},        // limited to the display
        {{640, 360}, {100, 500, 336, 184}, {100, 324, 640, 360}},   // the top edge stays at 684
        {{480, 270}, {1000, 600, 336, 184}, {0, 514, 480, 270}},    // 1000 + 480 passes 1440
    };
    for (const Case& c : cases)
        EXPECT_RECT(presetRect(c.preset, c.selection, small), c.expected) << text(c.selection);
}

TEST(RegionGeometry, TipsBoxIsCentredAndLinesRunTopDown)
{
    const QList<QSizeF> lines = {{300, 20}, {400, 20}, {200, 20}};
    const QRectF box = tipsBox(lines, kDisplay);
    EXPECT_RECT(box, QRectF(710, 460, 500, 160));
    EXPECT_EQ(tipsLineOrigin(box, lines, 0), QPointF(810, 550)); // the first line on top
    EXPECT_EQ(tipsLineOrigin(box, lines, 1), QPointF(760, 530));
    EXPECT_EQ(tipsLineOrigin(box, lines, 2), QPointF(860, 510)); // the last 50 above the bottom
    EXPECT_RECT(tipsBox({}, QSizeF(1000, 800)), QRectF(450, 350, 100, 100));
}

TEST(RegionGeometry, SnappingFindsTheFrontWindowOnThisDisplay)
{
    auto window = [](const char* owner, QRectF bounds) {
        platform::WindowDescription d;
        d.ownerName = QString::fromLatin1(owner);
        d.bounds = bounds;
        return d;
    };
    const QList<platform::WindowDescription> windows = {
        window("Dock", QRectF(1920, 0, 1920, 60)),
        window("Editor", QRectF(2020, 100, 800, 600)),
        window("", QRectF(1920, 0, 1920, 1080)), // no owner name: not skipped
    };
    const QPointF second(1920, 0);
    EXPECT_RECT(*snappedWindowRect(windows, {200, 300}, second), QRectF(100, 100, 800, 600));
    EXPECT_RECT(*snappedWindowRect(windows, {50, 30}, second), QRectF(0, 0, 1920, 1080)); // under the Dock
    EXPECT_FALSE(snappedWindowRect(windows, {50, 30}, QPointF(0, 0)).has_value()); // all on the other display
    EXPECT_FALSE(snappedWindowRect({}, {50, 30}, second).has_value());
}

// A second display of another size, not aligned with the primary's bottom:
// its local points come from its own frame, never from the primary's height.
TEST(RegionGeometry, LocalPointsOfASmallerSecondDisplay)
{
    platform::Displays::OutputReading left;
    left.connector = QStringLiteral("DUMMY0");
    left.primary = true;
    left.pixelRect = QRect(0, 0, 1920, 1080);
    platform::Displays::OutputReading right;
    right.connector = QStringLiteral("DUMMY1");
    right.pixelRect = QRect(1920, 0, 1280, 1024);
    const auto displays = platform::Displays::arrangeDisplays({left, right});
    ASSERT_EQ(displays.size(), 2);
    const QRectF frame = displays.at(1).frame;
    EXPECT_RECT(frame, QRectF(1920, 56, 1280, 1024));

    // A window at root pixels (2020, 100) of 400 by 300, seen from that display.
    const QRectF global =
        platform::CoordinateSpace{left.pixelRect, 1.0}.specRectFromPixelRect(QRectF(2020, 100, 400, 300));
    platform::WindowDescription w;
    w.bounds = global;
    EXPECT_RECT(*snappedWindowRect({w}, {150, 800}, frame.topLeft()), QRectF(100, 624, 400, 300));
    // The overlay's own surface: its top pixel row is y 1024.
    const auto surface = platform::CoordinateSpace::ofSurface(QSize(1280, 1024));
    EXPECT_EQ(surface.specPointFromPixelPoint(QPointF(150, 100)), QPointF(150, 924));
    EXPECT_RECT(surface.pixelRectFromSpecRect(QRectF(100, 624, 400, 300)), QRectF(100, 100, 400, 300));
}
