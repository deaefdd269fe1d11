// Where the recording panel puts its toolbar and what it shows: placement
// against the region and the display, the sound controls' layout, the level
// meter, the editor and webcam growth, the webcam sizes.

#include "region/RegionRecordPanelGeometry.h"

#include "support/RectPrinting.h"

#include <gtest/gtest.h>

namespace G = RegionRecordPanelGeometry;

TEST(RecordingPanelGeometry, ToolbarBelowTheRegionElseAboveItRightEdgesAligned)
{
    // The y axis points up here: a rectangle's y is its bottom edge, and "below" means a smaller
    // y. In the first row x = 300 + 640 - 400 = 540 and y = 200 - 60 - 5 = 135.
    const QSizeF display(1920, 1080);
    struct Case {
        const char* what;
        QSizeF toolbar;
        QRectF region;
        bool fullScreen;
        QPointF origin;
    };
    // Room below is judged before the clamp. A region at y 68 leaves 68 - 65 = 3, which is raised
    // to 5, while one at y 40 leaves -25 and sends the toolbar above, to 440 + 5 = 445. On the
    // left, 200 - 400 = -200 becomes 0; at the top, 1040 + 5 = 1045 becomes 1080 - 60 = 1020.
    const Case cases[] = {
        {"5 points below, right edges aligned", {400, 60}, {300, 200, 640, 400}, false, {540, 135}},
        {"no room below: 5 points above", {400, 60}, {300, 40, 640, 400}, false, {540, 445}},
        {"narrower than the toolbar at the left edge", {400, 60}, {0, 300, 200, 200}, false, {0, 235}},
        {"never below 5 points from the bottom", {400, 60}, {300, 68, 640, 400}, false, {540, 5}},
        {"above a region at the top it stays on the display", {400, 60}, {300, 40, 640, 1000}, false, {540, 1020}},
        {"whole display: top right below the menu bar", {400, 76}, {0, 0, 1920, 1080}, true, {1515, 977}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(G::toolbarOrigin(c.toolbar, c.region, c.fullScreen, display), c.origin);
    }
    // A whole display: 5 points from the right edge, 27 below the top.
    const QPointF full = G::toolbarOrigin({400, 76}, {}, true, display);
    // The region was empty in that call, yet the origin is the one expected in the table's last
    // row: with the full-screen flag set, the display and the toolbar's size decide the place.
    EXPECT_EQ(display.width() - (full.x() + 400), 5);
    EXPECT_EQ(display.height() - (full.y() + 76), 27);
    EXPECT_TRUE(G::boundaryRect({0, 0, 1920, 1080}, true).isEmpty());
    EXPECT_EQ(G::boundaryRect({10, 20, 30, 40}, false), QRectF(10, 20, 30, 40));
}

TEST(RecordingPanelGeometry, SoundControlsWidenOrNarrowTheToolbarKeepingItsRightEdge)
{
    const G::ToolbarLayout base = G::baseToolbarLayout();
    EXPECT_EQ(base.microphoneImage, base.systemImage) << "both groups in one spot";
    EXPECT_EQ(base.sizeList.x(), base.camera.right() + 25);

    // The last argument is the sound source: 1 is the system, 2 the microphone, 3 both. A single
    // source shows one group, so the two can share a spot and the layout keeps its size.
    const G::ToolbarLayout system = G::toolbarLayoutForAudio(base, true, 1);
    EXPECT_TRUE(system.systemVisible);
    EXPECT_FALSE(system.microphoneVisible);
    EXPECT_EQ(system.size, base.size);
    EXPECT_EQ(system.dx, 0);
    const G::ToolbarLayout microphone = G::toolbarLayoutForAudio(base, true, 2);
    EXPECT_FALSE(microphone.systemVisible);
    EXPECT_TRUE(microphone.microphoneVisible);

    const G::ToolbarLayout both = G::toolbarLayoutForAudio(base, true, 3);
    EXPECT_EQ(both.size.width(), base.size.width() + 45);
    // dx is the shift of the toolbar's x. Being 45 wider and starting 45 further left leaves the
    // right edge where it was, while inside the toolbar the microphone group and what follows it
    // move right by 45.
    EXPECT_EQ(both.dx, -45) << "extended to the left";
    EXPECT_EQ(both.microphoneImage.x(), base.microphoneImage.x() + 45);
    EXPECT_EQ(both.microphoneSlider.x(), both.microphoneImage.right() + 4);
    EXPECT_EQ(both.camera.x(), base.camera.x() + 45);
    EXPECT_EQ(both.sizeList.x(), both.camera.right() + 25);
    EXPECT_LE(both.systemSlider.right(), both.microphoneImage.x()) << "the groups do not overlap";
    EXPECT_LE(both.camera.right(), both.size.width());

    const G::ToolbarLayout none = G::toolbarLayoutForAudio(base, false, 3);
    // d is the stretch from the meter's right edge to the end of the sliders, which is given up
    // when neither group shows. The width loses d and x gains d, so the right edge stays. The
    // false argument outweighs the source 3.
    const double d = base.microphoneSlider.right() - base.meter.right();
    EXPECT_FALSE(none.systemVisible || none.microphoneVisible);
    EXPECT_FALSE(none.meterEnabled);
    EXPECT_EQ(none.size.width(), base.size.width() - d);
    EXPECT_EQ(none.dx, d);
    EXPECT_EQ(none.camera.x(), base.camera.x() - d);
    EXPECT_EQ(none.sizeList.x(), none.camera.right() + 25);
    // The annotation box's palette needs 310 points even on the narrowest toolbar.
    EXPECT_GE(G::editorBackViewFrame(none.size.width()).width(), 310);
}

TEST(RecordingPanelGeometry, LevelMeterShowsFourTimesTheLevelUnderItsMaximum)
{
    // Four times the level, capped at nine tenths of the maximum: 0.3 gives 1.2 and is cut to 0.9,
    // and 1.0 under a maximum of 2.0 gives 4.0 and is cut to 1.8.
    EXPECT_DOUBLE_EQ(G::levelMeterValue(0.2, 1.0), 0.8);
    EXPECT_DOUBLE_EQ(G::levelMeterValue(0.3, 1.0), 0.9);
    EXPECT_DOUBLE_EQ(G::levelMeterValue(0.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(G::levelMeterValue(1.0, 2.0), 1.8);
}

TEST(RecordingPanelGeometry, EditorAndWebcamGrowthAndTheWebcamsPlace)
{
    // A 400 x 76 layout whose toolbar's top right corner is at (500, 276).
    const QSizeF layout(400, 76);
    // The extras are the webcam's room, whether the editor is open, and the least width of its
    // box. A room of 96 adds 114 points, so x = 100 - 114 = -14. A box of 379 needs 379 + 36 =
    // 415. With both, the wider demand wins and they are not added up.
    const struct {
        const char* what;
        QRectF current;
        G::ToolbarExtras extras;
        QRectF expected;
    } cases[] = {
        {"the layout alone", {100, 200, 400, 76}, {}, {100, 200, 400, 76}},
        {"the webcam grows it to the left", {100, 200, 400, 76}, {96, false, 0}, {-14, 200, 514, 76}},
        {"the editor grows it downwards", {100, 200, 400, 76}, {0, true, 300}, {100, 100, 400, 176}},
        {"and to the left for a wider box", {100, 200, 400, 76}, {0, true, 379}, {85, 100, 415, 176}},
        {"the webcam's room holds the box", {85, 100, 415, 176}, {96, true, 379}, {-14, 100, 514, 176}},
        {"the webcam off, the box keeps its width", {-14, 100, 514, 176}, {0, true, 379}, {85, 100, 415, 176}},
        {"both off, back to the layout", {-14, 100, 514, 176}, {}, {100, 200, 400, 76}},
    };
    // The frame is worked out from the plain layout and the current top right corner, so growth
    // does not pile up over repeated calls: a frame already 514 wide returns to 400 once the
    // extras are gone.
    for (const auto& c : cases)
        EXPECT_EQ(G::toolbarFrameFor(c.current, layout, c.extras), c.expected) << c.what;
    EXPECT_EQ(G::editorBackViewFrame(400), QRectF(18, 20, 364, 100));
    // The inverse of the line before: the box is 36 points narrower than the toolbar.
    EXPECT_EQ(G::toolbarWidthForEditorBox(364), 400);
    EXPECT_EQ(G::cameraViewFrame(QRectF(100, 50, 800, 600)), QRectF(735, 55, 160, 120));
}

// The editor's room opens away from the recorded area: downwards from a
// toolbar below it (or beside it), upwards from one above it, where the
// display has that room; a toolbar with no room left above (and one over a
// whole display, which has no area to keep off) grows downwards as ever.
TEST(RecordingPanelGeometry, TheEditorsRoomOpensAwayFromTheRecordedArea)
{
    const QSizeF layout(400, 76);
    const QRectF display(0, 0, 1920, 1080);
    const G::ToolbarExtras editor{0, true, 300};
    // Growing upwards keeps the bottom edge, y 586; growing downwards keeps the top edge, as in
    // 950 + 76 - 176 = 850. That row has no room above because 950 + 176 = 1126 exceeds 1080. The
    // right edge stays in both directions.
    const struct {
        const char* what;
        QRectF current;
        G::ToolbarExtras extras;
        QRectF recorded;
        QRectF expected;
    } cases[] = {
        {"below the area: downwards", {500, 100, 400, 76}, editor, {300, 181, 600, 400}, {500, 0, 400, 176}},
        {"above the area: upwards", {500, 586, 400, 76}, editor, {300, 181, 600, 400}, {500, 586, 400, 176}},
        {"above, and closed again", {500, 586, 400, 176}, {}, {300, 181, 600, 400}, {500, 586, 400, 76}},
        {"above, the webcam's room too", {500, 586, 400, 176}, {96, true, 300}, {300, 181, 600, 400},
         {386, 586, 514, 176}},
        {"above with no room up there: downwards", {500, 950, 400, 76}, editor, {300, 181, 600, 764},
         {500, 850, 400, 176}},
        {"a whole display: downwards", {1515, 977, 400, 76}, editor, {}, {1515, 877, 400, 176}},
        {"moved over the area: downwards", {500, 300, 400, 76}, editor, {300, 181, 600, 400}, {500, 200, 400, 176}},
    };
    for (const auto& c : cases) {
        const QRectF frame = G::toolbarFrameFor(c.current, layout, c.extras, c.recorded, display);
        EXPECT_EQ(frame, c.expected) << c.what;
    }
    EXPECT_TRUE(G::toolbarClearOf({500, 586, 400, 176}, {300, 181, 600, 400}));
    // The area's top is at 181 + 400 = 581, so a toolbar starting at 500 overlaps it. An empty
    // area can't be overlapped.
    EXPECT_FALSE(G::toolbarClearOf({500, 500, 400, 176}, {300, 181, 600, 400}));
    EXPECT_TRUE(G::toolbarClearOf({500, 500, 400, 176}, {}));
}

TEST(RecordingPanelGeometry, WebcamSizesFromTheList)
{
    const QStringList sizes = {"160x120", "320x240", "480x360", "640x480", "1280x720", "bad"};
    EXPECT_EQ(G::cameraSizeAt(sizes, 0), QSizeF(160, 120));
    EXPECT_EQ(G::cameraSizeAt(sizes, 4), QSizeF(1280, 720));
    // An entry that is no size, an index just past the end and -1, which a combo box reports when
    // nothing is selected, give no value instead of a fallback size.
    EXPECT_FALSE(G::cameraSizeAt(sizes, 5).has_value());
    EXPECT_FALSE(G::cameraSizeAt(sizes, 6).has_value());
    EXPECT_FALSE(G::cameraSizeAt(sizes, -1).has_value());
}
