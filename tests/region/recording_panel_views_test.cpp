// The recording panel's small views, offscreen: the toolbar header's title
// and icon, the marching boundary, the webcam overlay's drag and resize
// rules, and the click rings with their manager.

#include "region/MouseAnimation.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanelHeader.h"
#include "region/RegionRecordSquare.h"

#include "shared/AppSettings.h"
#include "support/RectPrinting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>

namespace {

// Runs the event loop for at least ms milliseconds, so that timers fire and posted events arrive
// without a running application loop. The short sleep keeps the wait from using a whole core; a
// caller must allow for some overshoot, since the elapsed time is only checked between rounds.
void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

// Paints the widget into an image that starts fully transparent. DrawChildren without
// DrawWindowBackground leaves out the widget's background, so a nonzero alpha in the result means
// that the painting code touched that pixel.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

TEST(RecordingPanelHeader, IconSitsLeftOfTheTitleOrOfTheCentre)
{
    RegionRecordPanelHeader header;
    header.resize(400, 22);
    header.setImage(ControlImage::named(QStringLiteral("statusicon")));
    header.setTitle(QString(""), 1.0f);
    // The centre of 400 is 200, so the 20-point icon covers x 175 to 195 and ends 5 points short
    // of it, the same gap it keeps from a visible title.
    EXPECT_EQ(header.imageRect(), QRectF(200 - 25, 1, 20, 20)) << "25 points left of the centre";

    header.setTitle(QStringLiteral("00:01:23 Recording"), 1.0f);
    const QRectF title = header.titleRect();
    EXPECT_NEAR(title.center().x(), 200, 0.5);
    // QRectF::right() is x plus width, unlike QRect's, so the gap is exactly 5.
    EXPECT_EQ(header.imageRect().right(), title.x() - 5);

    header.setTitle(header.title(), 0.0f);
    EXPECT_EQ(header.titleAlpha(), 0.0f);
    EXPECT_EQ(header.imageRect().right(), title.x() - 5) << "an invisible title keeps the icon's place";
}

TEST(RecordingBoundary, DashesMarchUnlessPausedAndOneTimerRuns)
{
    RegionRecordSquare square;
    square.resize(300, 200);
    square.setRecordRect(QRectF(20, 20, 100, 100));
    EXPECT_TRUE(square.isAnimating());
    // Steps are made by hand and no events are processed between them, so the timer cannot add its
    // own and the phase is exact.
    for (int i = 0; i < 10; ++i)
        square.step();
    EXPECT_EQ(square.phase(), -10);
    square.setPausedAnimation(true);
    // Even direct calls to step() must leave the phase alone during a pause; afterwards it goes on
    // from -10 rather than from 0.
    for (int i = 0; i < 5; ++i)
        square.step();
    EXPECT_EQ(square.phase(), -10);
    square.setPausedAnimation(false);
    square.step();
    EXPECT_EQ(square.phase(), -11);

    // A new rectangle starts afresh, with one timer; stopping ends it.
    square.setRecordRect(QRectF(30, 30, 100, 100));
    EXPECT_EQ(square.phase(), 0);
    EXPECT_FALSE(square.isPaused());
    EXPECT_TRUE(square.isAnimating());
    // With kStepMs at 70 this waits 250 ms, room for three steps. A second timer left over from
    // the first rectangle would make about six and break the lower bound of -5.
    spinFor(3 * RegionRecordSquare::kStepMs + 40);
    EXPECT_LE(square.phase(), -2);
    EXPECT_GE(square.phase(), -5) << "one step every 70 ms, not two";
    square.stopAnimation();
    EXPECT_FALSE(square.isAnimating());
    EXPECT_EQ(square.phase(), 0);
}

TEST(RecordingBoundary, TheLineLiesOutsideTheRecordedPixels)
{
    // The panel outlines the region grown by 2 points: region (22, 22, 96, 96)
    // in a 200 x 200 view, y up, so its pixels are x 22..117 and rows
    // 200 - 118 .. 200 - 23 from the top.
    RegionRecordSquare square;
    square.resize(200, 200);
    square.setRecordRect(QRectF(20, 20, 100, 100));
    const QImage image = rendered(square);
    // Only the outermost recorded pixels are probed, the two edge columns here and the two edge
    // rows below: a line that reached into the recording would have to cross them first.
    for (int y = 82; y <= 177; ++y)
        for (int x : {22, 117})
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    for (int x = 22; x <= 117; ++x)
        for (int y : {82, 177})
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    // Row 130 crosses the left side well away from the corners. The line covers columns 19 and 20,
    // centred on the rectangle's edge at x 20, which leaves column 21 clear before the recording
    // starts at 22.
    EXPECT_EQ(qAlpha(image.pixel(21, 130)), 0) << "one pixel of air";
    EXPECT_EQ(qAlpha(image.pixel(19, 130)), 255) << "the line";
    EXPECT_EQ(qAlpha(image.pixel(20, 130)), 255);

    square.setRecordRect(QRectF());
    EXPECT_TRUE(square.strokeRegion().isEmpty());
    const QImage empty = rendered(square);
    // QImage compares size, format and pixels, so the expected image is built with the same format
    // that rendered() uses.
    EXPECT_EQ(empty, [&] {
        QImage clear(square.size(), QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return clear;
    }());
}

TEST(WebcamOverlay, DragsStayInsideTheRegion)
{
    const QRectF region(100, 100, 800, 600);
    struct Case {
        const char* what;
        QRectF frame;
        QPointF delta;
        QRectF result;
    };
    // The region spans x 100 to 900 and y 100 to 700, y up. Beyond the right, 700 + 300 would end
    // at 1160, so x becomes 900 - 160 = 740; beyond the top, y becomes 700 - 120 = 580. The last
    // case narrows even with a zero delta.
    const Case cases[] = {
        {"beyond the left edge", {150, 200, 160, 120}, {-200, 0}, {100, 200, 160, 120}},
        {"beyond the top edge", {150, 500, 160, 120}, {0, 300}, {150, 580, 160, 120}},
        {"beyond the right and bottom", {700, 150, 160, 120}, {300, -200}, {740, 100, 160, 120}},
        {"160 x 120 stays 160 x 120", {300, 300, 160, 120}, {10, -10}, {310, 290, 160, 120}},
        {"a region-sized view narrows to 798", {100, 100, 800, 600}, {0, 0}, {100, 100, 798, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RegionRecordCameraView::draggedFrame(c.frame, c.delta, region), c.result);
    }
}

TEST(WebcamOverlay, CameraSizesMoveTheViewLeftOrDownOnlyAsNeeded)
{
    const QRectF region(100, 100, 800, 600);
    EXPECT_EQ(RegionRecordCameraView::resizedFrame({735, 105, 160, 120}, {1280, 720}, region), region)
        << "larger than the region: the region";
    // 735 + 640 would end at 1375, so x becomes 900 - 640 = 260. The height fits, 105 + 480 = 585,
    // and y stays.
    EXPECT_EQ(RegionRecordCameraView::resizedFrame({735, 105, 160, 120}, {640, 480}, region),
              QRectF(260, 105, 640, 480))
        << "at the right edge: moved left to end there";
    // 500 + 240 = 740 passes the top at 700, so y becomes 460 while x stays.
    EXPECT_EQ(RegionRecordCameraView::resizedFrame({200, 500, 160, 120}, {320, 240}, region),
              QRectF(200, 460, 320, 240))
        << "moved down to end at the top";
    EXPECT_EQ(RegionRecordCameraView::resizedFrame({200, 200, 160, 120}, {320, 240}, region),
              QRectF(200, 200, 320, 240))
        << "the bottom-left corner stays where the size fits";

    QWidget panel;
    panel.resize(1000, 800);
    RegionRecordCameraView view(&panel);
    view.setRegionRect(region);
    view.setFrame({735, 105, 160, 120});
    view.updateCameraViewSize({1280, 720});
    EXPECT_EQ(view.frame(), region);
    // The user drags it on by a point: it narrows and stays inside.
    view.mouseDown({500, 400});
    // At the full 800 the view could not move at all. Narrowed to 798 it has 2 points of play, so
    // x 101 holds and the right edge lies at 899.
    view.mouseDragged({501, 400});
    EXPECT_EQ(view.frame(), QRectF(101, 100, 798, 600));
    view.mouseUp();
    EXPECT_EQ(view.cursorShape(), Qt::OpenHandCursor);
}

TEST(ClickRings, RadiusGrowsAndColourFadesOverSixteenSteps)
{
    AppSettings::setLeftMouseClickColor(ArchivedColor::fromRgba(1, 0, 0, 1));
    AppSettings::setRightMouseClickColor(ArchivedColor::fromRgba(0, 0, 1, 1));
    const QSizeF size(32, 32);
    // The radius runs from a quarter of the side to half of it: 8 + 8 * step / 16, which gives 12
    // at step 8.
    EXPECT_DOUBLE_EQ(MouseAnimationView::outerRadius(size, 0), 8);
    EXPECT_DOUBLE_EQ(MouseAnimationView::outerRadius(size, 8), 12);
    EXPECT_DOUBLE_EQ(MouseAnimationView::outerRadius(size, 16), 16);
    EXPECT_EQ(MouseAnimationView::ringColor(1, 0), QColor::fromRgbF(1, 0, 0, 1));
    // Alpha falls as 1 - step / 16; QColor stores it as an integer, hence the tolerance.
    EXPECT_NEAR(MouseAnimationView::ringColor(1, 8).alphaF(), 0.5, 0.01);
    EXPECT_EQ(MouseAnimationView::ringColor(1, 16).alpha(), 0);
    EXPECT_EQ(MouseAnimationView::ringColor(3, 0), QColor::fromRgbF(0, 0, 1, 1)) << "right press: right colour";
    EXPECT_EQ(MouseAnimationView::ringColor(5, 0).alpha(), 0) << "no colour for other events";
    // A colour changed meanwhile applies at the next step.
    AppSettings::setLeftMouseClickColor(ArchivedColor::fromRgba(0, 1, 0, 1));
    EXPECT_EQ(MouseAnimationView::ringColor(1, 4).green(), 255);
}

TEST(ClickRings, ARingRunsSeventeenStepsAndIsGoneSoonAfter)
{
    // Set before the ring is added, because the view's frame takes its side S from this setting.
    AppSettings::setMouseHotSpotSize(40);
    QWidget host;
    host.resize(500, 400);
    host.show();
    auto ring = std::make_unique<MouseAnimation>();
    ring->setEventType(1);
    ring->setLocation(QPointF(100, 50));
    MouseAnimationManager::addMouseAnimation(std::move(ring), &host);
    auto views = host.findChildren<MouseAnimationView*>();
    ASSERT_EQ(views.size(), 1);
    MouseAnimationView* view = views.first();
    EXPECT_TRUE(view->isShowing());
    // Frame (x - S/2, y - S/2, S, S) in the host's y-up points.
    EXPECT_EQ(view->geometry(), QRect(80, 400 - 70, 40, 40));

    QElapsedTimer timer;
    timer.start();
    // The manager's cleanup destroys the view during event processing; QPointer then turns null,
    // where the raw pointer would dangle.
    const QPointer<MouseAnimationView> watched(view);
    qint64 lastStep = 0;
    bool showingAtTheEnd = true;
    while (watched && timer.elapsed() < 3000) {
        // Sampled before events are processed, so after the loop these hold the last state seen
        // while the view still existed. The 3000 ms limit ends the loop if the cleanup never
        // comes.
        lastStep = watched->mouseAnimation()->timestampIndex();
        showingAtTheEnd = watched->isShowing();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    EXPECT_FALSE(watched) << "removed by the cleanup";
    EXPECT_EQ(lastStep, 17);
    EXPECT_FALSE(showingAtTheEnd);
    EXPECT_GE(timer.elapsed(), 17 * MouseAnimationView::kStepMs) << "17 steps 30 ms apart";
    // The 400 ms on top of the steps and the cleanup interval is slack for a slow machine.
    EXPECT_LE(timer.elapsed(), 18 * MouseAnimationView::kStepMs + MouseAnimationManager::kCleanupMs + 400)
        << "gone at most about 0.3 s after its last step";
    spinFor(10);
    EXPECT_TRUE(host.findChildren<MouseAnimationView*>().isEmpty());
    EXPECT_EQ(MouseAnimationManager::sharedInstance()->deleteListCount(), 0);

    // The next panel's host gets the next rings.
    QWidget second;
    second.resize(300, 300);
    auto next = std::make_unique<MouseAnimation>();
    next->setEventType(3);
    MouseAnimationManager::addMouseAnimation(std::move(next), &second);
    EXPECT_EQ(second.findChildren<MouseAnimationView*>().size(), 1);
    EXPECT_TRUE(host.findChildren<MouseAnimationView*>().isEmpty());
    // The manager is one shared object, so it must now hold the second host and not keep the
    // first.
    EXPECT_EQ(MouseAnimationManager::sharedInstance()->provideView(), &second);
}
