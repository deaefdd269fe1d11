// The recording panel during real region recordings on the test desktop
// (support/RecordingPanelDesktop.h): the boundary and the toolbar, a drawn
// rectangle, pause, the volume, the webcam, the end of a recording and text
// typed into the region. The files are checked with ffprobe and decoded
// pictures.

#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"
#include "annotation/ZTTextWindow.h"
#include "platform/camera/CameraDevice.h"
#include "recording/audio/AudioKextManager.h"
#include "region/RegionRecordPanelHeader.h"
#include "shared/Lang.h"
#include "shared/controls/ZTButton.h"
#include "support/PulseTools.h"
#include "support/RecordingPanelDesktop.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>

using namespace recordingpaneldesktop;

TEST_F(RecordingPanelDesktop, BoundaryAndToolbarStayOutOfTheVideoAndAClickLeavesARingThere)
{
    const QString path = startRecording(QStringLiteral("boundary.mp4"));
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(panel);

    // On screen: the line 2 points outside the region on every side, the
    // region's own pixels untouched, the toolbar below the region.
    const QRect r = regionPixels();
    const int midX = r.center().x() + px(37), midY = r.center().y() + px(23);
    const int out = px(2);
    for (const QPoint& line : {QPoint(r.left() - out, midY), QPoint(r.right() + out, midY),
                               QPoint(midX, r.top() - out), QPoint(midX, r.bottom() + out)})
        EXPECT_FALSE(near(rootColour(line), kBackdrop)) << "boundary at " << line.x() << "," << line.y();
    for (const QPoint& inside : {QPoint(r.left(), midY), QPoint(r.right(), midY), QPoint(midX, r.top()),
                                 QPoint(midX, r.bottom())})
        EXPECT_TRUE(near(rootColour(inside), kBackdrop)) << "region pixel at " << inside.x() << "," << inside.y();
    const QRect toolbar = panel->toolsWindow()->geometry();
    const QRect region = regionQtRect();
    EXPECT_FALSE(toolbar.intersects(region));
    EXPECT_EQ(toolbar.top(), region.bottom() + 1 + 2 + 5) << "5 points below the grown region";
    EXPECT_EQ(toolbar.right(), region.right() + 2) << "right edges aligned";

    // With no tool, a click reaches the window below and leaves a ring.
    const QPoint click = r.topLeft() + px(QPoint(200, 150));
    QElapsedTimer sinceStart;
    sinceStart.start();
    clickAt(click);
    EXPECT_TRUE(spinUntil([&] { return backdrop.presses == 1; }));
    spinFor(1500);
    xdotool(moveTo(QPoint(1800, 100)));
    stopWithTheButton();

    const auto info = probeVideo(path);
    ASSERT_EQ(info.streamsOfType(QStringLiteral("video")).size(), 1);
    const auto video = info.streamsOfType(QStringLiteral("video")).first();
    // The selected points at the display's full resolution.
    const int w = px(640), h = px(360);
    EXPECT_EQ(video.width, w);
    EXPECT_EQ(video.height, h);
    const QList<mediaprobe::Picture> pictures = mediaprobe::decodePictures(path, 15, w, h);
    ASSERT_GT(pictures.size(), 10);
    const QPoint at = click - r.topLeft();
    const auto red = [](int cr, int cg, int cb) { return cr > 140 && cr - cg > 70 && cr - cb > 50; };
    int framesWithRing = 0;
    for (const mediaprobe::Picture& picture : pictures) {
        // The edges are the window below: no boundary, no toolbar.
        for (int x = 0; x < w; x += 16) {
            EXPECT_TRUE(near(picture.pixel(x, 0), kBackdrop)) << "top edge at " << x;
            EXPECT_TRUE(near(picture.pixel(x, h - 1), kBackdrop)) << "bottom edge at " << x;
        }
        for (int y = 0; y < h; y += 16) {
            EXPECT_TRUE(near(picture.pixel(0, y), kBackdrop)) << "left edge at " << y;
            EXPECT_TRUE(near(picture.pixel(w - 1, y), kBackdrop)) << "right edge at " << y;
        }
        if (pixelsNear(picture, at, px(20), red) >= 6)
            ++framesWithRing;
    }
    EXPECT_GE(framesWithRing, 2) << "the left-click ring at the click's place";
    EXPECT_LE(framesWithRing, 10) << "for about half a second";
    EXPECT_EQ(pixelsNear(pictures.first(), at, px(20), red), 0) << "no ring before the click";
}

TEST_F(RecordingPanelDesktop, TheRectangleToolDrawsIntoTheVideoAndKeepsPressesFromTheWindowBelow)
{
    const QString path = startRecording(QStringLiteral("drawing.mp4"));
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(panel);
    clickAt(centreOf(panel->toolsWindow()->editorButton()));
    // The palette announces the rectangle a step after the editor opens.
    ASSERT_TRUE(spinUntil([&] {
        return panel->isEventTapInstalled() && panel->graffitManager()
            && panel->graffitManager()->graffitID() == QStringLiteral("square");
    })) << "the editor opens with the rectangle and takes the region";
    const QColor ink = panel->graffitManager()->curColor();

    const QRect r = regionPixels();
    const QPoint a = r.topLeft() + px(QPoint(120, 80));
    const QPoint b = r.topLeft() + px(QPoint(420, 260));
    dragThrough(a, b);
    EXPECT_EQ(backdrop.presses, 0) << "no press reached the window underneath";
    EXPECT_EQ(panel->graffitManager()->entityCount(), 1);
    // The rectangle is on screen over the region: its bottom edge ends at b,
    // its top edge starts where the button went down (not at the first move).
    const QPoint onEdge((a.x() + b.x()) / 2 + px(40), b.y());
    EXPECT_TRUE(near(rootColour(onEdge), ink, 40)) << rootColour(onEdge).name().toStdString();
    const QPoint onTop((a.x() + b.x()) / 2 + px(40), a.y());
    EXPECT_TRUE(near(rootColour(onTop), ink, 40)) << "top edge: " << rootColour(onTop).name().toStdString();
    const QPoint onLeft(a.x(), (a.y() + b.y()) / 2);
    EXPECT_TRUE(near(rootColour(onLeft), ink, 40)) << "left edge: " << rootColour(onLeft).name().toStdString();

    // With the tool on, only left presses draw: a right click and the wheel
    // reach the window below.
    clickAt(r.topLeft() + px(QPoint(560, 60)), 3);
    EXPECT_TRUE(spinUntil([&] { return backdrop.rightPresses == 1; })) << "the right press was swallowed";
    clickAt(r.topLeft() + px(QPoint(560, 60)), 5);
    EXPECT_TRUE(spinUntil([&] { return backdrop.wheelTurns >= 1; })) << "the wheel was swallowed";
    EXPECT_TRUE(panel->isEventTapInstalled());
    EXPECT_EQ(backdrop.presses, 0);
    EXPECT_EQ(panel->graffitManager()->entityCount(), 1) << "neither drew";
    spinFor(800);

    // The tool off (choosing it again): presses reach the window again.
    ASSERT_TRUE(panel->editorBackView());
    ZTScreenShotGraffitToolbar* palette = panel->editorBackView()->palette();
    ASSERT_NE(palette, nullptr);
    clickAt(centreOf(palette->squareItem()));
    ASSERT_TRUE(spinUntil([&] { return !panel->isEventTapInstalled(); }));
    clickAt(r.topLeft() + px(QPoint(560, 300)));
    EXPECT_TRUE(spinUntil([&] { return backdrop.presses == 1; }));
    xdotool(moveTo(QPoint(1800, 100)));
    stopWithTheButton();

    const QList<mediaprobe::Picture> pictures = mediaprobe::decodePictures(path, 10, px(640), px(360));
    ASSERT_GT(pictures.size(), 10);
    const QPoint edge = onEdge - r.topLeft();
    int framesWithRectangle = 0;
    for (const mediaprobe::Picture& picture : pictures)
        if (near(picture.pixel(edge.x(), edge.y()), ink, 60)
            && near(picture.pixel(edge.x(), edge.y() - px(30)), kBackdrop))
            ++framesWithRectangle;
    EXPECT_GE(framesWithRectangle, 5) << "the rectangle is in the video";
}

TEST_F(RecordingPanelDesktop, PauseShortensTheFileByThePause)
{
    QElapsedTimer wall;
    wall.start();
    const QString path = startRecording(QStringLiteral("paused.mp4"));
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(panel);
    // The header counts the seconds.
    EXPECT_TRUE(spinUntil(
        [&] {
            const QString title = panel->header()->title();
            return title.endsWith(Lang::LangWithKeys("Comm:Recording")) && !title.startsWith("00:00:00");
        },
        4000))
        << panel->header()->title().toStdString();
    clickAt(centreOf(panel->toolsWindow()->pauseButton()));
    ASSERT_TRUE(spinUntil([&] { return window.manager.isPaused(); }));
    QElapsedTimer paused;
    paused.start();
    EXPECT_TRUE(spinUntil([&] { return panel->header()->title().endsWith(Lang::LangWithKeys("Comm:Paused")); }));
    EXPECT_TRUE(panel->isPausedBlinking());
    spinFor(2000);
    clickAt(centreOf(panel->toolsWindow()->pauseButton()));
    ASSERT_TRUE(spinUntil([&] { return !window.manager.isPaused(); }));
    const double pauseSeconds = paused.elapsed() / 1000.0;
    EXPECT_TRUE(spinUntil([&] { return panel->header()->title().endsWith(Lang::LangWithKeys("Comm:Recording")); }));
    spinFor(1200);
    const double wallSeconds = wall.elapsed() / 1000.0;
    stopWithTheButton();

    const auto info = probeVideo(path);
    EXPECT_GT(pauseSeconds, 1.9);
    EXPECT_NEAR(info.duration, wallSeconds - pauseSeconds, 0.8)
        << "recorded " << wallSeconds << " s with a pause of " << pauseSeconds << " s";
}

// The header shows the elapsed time from the panel's first show (the
// recording's first report went before the panel was there), and while
// paused the time stays while the state's text blinks.
TEST_F(RecordingPanelDesktop, TheElapsedTimeShowsFromTheFirstShowAndStaysWhilePaused)
{
    const QString recording = Lang::LangWithKeys("Comm:Recording");
    ASSERT_TRUE(window.start(QDir(folder).filePath(QStringLiteral("elapsed.mp4"))));
    RegionRecordPanel* panel = window.panel.get();
    EXPECT_EQ(panel->header()->title(), QStringLiteral("00:00:00 ") + recording) << "as the panel comes up";
    ASSERT_TRUE(spinUntil([&] { return panel->toolsWindow()->windowHandle()->isExposed(); }));
    RegionRecordPanelHeader* header = panel->header();
    // Dark pixels of the title's time and of its state text, on screen.
    const auto inked = [&](const QRectF& part) {
        const QRect pixels(rootPixelOfQtPoint(header->mapToGlobal(part.topLeft())),
                           rootPixelOfQtPoint(header->mapToGlobal(part.bottomRight())));
        QPoint origin;
        const QImage screen = testenv::rootPicture(pixels.center(), &origin);
        int dark = 0;
        for (int y = pixels.top(); y < pixels.bottom(); ++y)
            for (int x = pixels.left(); x < pixels.right(); ++x) {
                const QColor c = screen.pixelColor(QPoint(x, y) - origin);
                dark += c.red() < 110 && c.green() < 110 && c.blue() < 110;
            }
        return dark;
    };
    const auto stateRect = [&] {
        const QRectF title = header->titleRect();
        return QRectF(header->steadyRect().right(), title.y(), title.right() - header->steadyRect().right(),
                      title.height());
    };
    spinFor(150);
    EXPECT_GT(inked(header->steadyRect()), 10) << "the time is on screen at once";
    EXPECT_TRUE(header->title().startsWith(QStringLiteral("00:00:0")));

    clickAt(centreOf(panel->toolsWindow()->pauseButton()));
    ASSERT_TRUE(spinUntil([&] { return header->title().endsWith(Lang::LangWithKeys("Comm:Paused")); }));
    spinFor(100);
    // Four blinks: the time never goes; the state text does.
    int looks = 0, timeShown = 0, stateGone = 0;
    QElapsedTimer paused;
    paused.start();
    while (paused.elapsed() < 2000) {
        ++looks;
        timeShown += inked(header->steadyRect()) > 10;
        stateGone += inked(stateRect()) == 0;
        spinFor(60);
    }
    EXPECT_EQ(timeShown, looks) << "the time was gone " << looks - timeShown << " of " << looks << " times";
    EXPECT_GT(stateGone, 0) << "the state's text blinks";
    clickAt(centreOf(panel->toolsWindow()->pauseButton()));
    ASSERT_TRUE(spinUntil([&] { return header->title().endsWith(recording); }));
    xdotool(moveTo(QPoint(1800, 100)));
    stopWithTheButton();
}

// The volume knob travels inside the toolbar's row of buttons: at either
// end it keeps clear of the header above and of the toolbar's bottom edge.
TEST_F(RecordingPanelDesktop, TheVolumeKnobKeepsClearOfTheHeaderAndTheToolbarsEdge)
{
    AppSettings::setSelectedAudioDevice(2); // the microphone's slider, live without the virtual device
    RegionRecordPanel* panel = showPanel();
    QSlider* slider = panel->toolsWindow()->microphoneSlider();
    ASSERT_TRUE(slider->isVisible() && slider->isEnabled());
    const QWidget* toolbar = panel->toolsWindow();
    const QPoint top = rootPixelOfQtPoint(toolbar->mapToGlobal(QPointF(0, 0)));
    const int headerBottom = top.y() + px(22);
    const int toolbarBottom = rootPixelOfQtPoint(toolbar->mapToGlobal(QPointF(0, toolbar->height()))).y();
    const int column = centreOf(slider).x();
    const QColor border(0x9a, 0xa0, 0xa8); // the knob's outline
    for (const int value : {100, 0}) {
        SCOPED_TRACE(value);
        {
            const QSignalBlocker quiet(slider); // the device's volume stays
            slider->setValue(value);
        }
        spinFor(200);
        QPoint origin;
        const QImage screen = testenv::rootPicture(QPoint(column, headerBottom), &origin);
        int knobTop = -1, knobBottom = -1;
        // Between the header's line and the toolbar's outline.
        for (int y = headerBottom; y < toolbarBottom - px(1); ++y)
            if (near(screen.pixelColor(QPoint(column, y) - origin), border, 20)) {
                if (knobTop < 0)
                    knobTop = y;
                knobBottom = y;
            }
        ASSERT_GE(knobTop, 0) << "no knob in the slider's column";
        EXPECT_GE(knobTop - headerBottom, px(10)) << "the knob's top, below the header";
        EXPECT_GE(toolbarBottom - knobBottom, px(10)) << "the knob's bottom, above the toolbar's edge";
    }
}

TEST_F(RecordingPanelSoundDesktop, TheVolumeSliderAt35SetsTheDeviceTo35Percent)
{
    pulsetools::VirtualDevice virtualDevice;
    ASSERT_TRUE(AudioKextManager::activateSVAD()) << "as the program does at launch";
    AppSettings::setSelectedAudioDevice(1);
    startRecording(QStringLiteral("volume.mp4"));
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(panel);
    QSlider* slider = panel->toolsWindow()->systemSlider();
    ASSERT_TRUE(slider->isVisible());
    EXPECT_EQ(slider->value(), pulsetools::sinkVolume(pulsetools::kVirtualDevice)) << "the system-sound device's volume";
    EXPECT_FALSE(panel->toolsWindow()->microphoneSlider()->isVisible());
    slider->setValue(35);
    EXPECT_EQ(pulsetools::sinkVolume(pulsetools::kVirtualDevice), 35);
    stopWithTheButton();
    pulsetools::setVolume(QStringLiteral("sink"), pulsetools::kVirtualDevice, 100);
}

TEST_F(RecordingPanelDesktop, TheWebcamShowsTheCamerasPictureInTheRegionAndInTheVideo)
{
    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
    const QString path = startRecording(QStringLiteral("webcam.mp4"));
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->toolsWindow()->cameraButton()->isEnabled());
    clickAt(centreOf(panel->toolsWindow()->cameraButton()));
    ASSERT_TRUE(spinUntil([&] { return window.cameraPreview && window.cameraPreview->receivedFrameCount() > 10; }))
        << "the synthetic camera's picture arrives";
    RegionRecordCameraView* camera = panel->cameraView();
    ASSERT_TRUE(camera->isVisible());
    const QRect r = regionPixels();
    const QRect view(rootPixelOfQtPoint(camera->mapToGlobal(QPointF(0, 0))), QSize(px(camera->width()), px(camera->height())));
    EXPECT_TRUE(r.contains(view)) << "inside the region";
    spinFor(1500);

    // Its picture on screen: colourful, nothing like the window below.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(view);
    int distinct = 0;
    for (int x = 4; x < view.width(); x += 8) {
        const QColor c = shown.pixelColor(x, view.height() / 4);
        if (!near(c, kBackdrop) && !near(c, Qt::black, 20))
            ++distinct;
    }
    EXPECT_GT(distinct, view.width() / 16) << "the camera's picture is on screen";
    xdotool(moveTo(QPoint(1800, 100)));
    stopWithTheButton();
    qunsetenv(platform::kSyntheticCameraEnvironmentVariable);

    // The same place of the video shows the same picture (its colour bars
    // stand still; a block and a band walk over them).
    const QList<mediaprobe::Picture> pictures = mediaprobe::decodePictures(path, 5, px(640), px(360));
    ASSERT_GT(pictures.size(), 5);
    const mediaprobe::Picture& late = pictures[pictures.size() - 3];
    const QPoint origin = view.topLeft() - r.topLeft();
    int matching = 0, compared = 0;
    for (int x = 4; x < view.width(); x += 8) {
        ++compared;
        if (near(late.pixel(origin.x() + x, origin.y() + view.height() / 4), shown.pixelColor(x, view.height() / 4), 60))
            ++matching;
    }
    EXPECT_GT(matching, compared * 6 / 10) << "the webcam overlay is in the video";
}

TEST_F(RecordingPanelDesktop, ARecordingThatEndsByItselfTakesThePanelAndItsTapAlong)
{
    startRecording(QStringLiteral("ended.mp4"));
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(panel);
    clickAt(centreOf(panel->toolsWindow()->editorButton()));
    ASSERT_TRUE(spinUntil([&] {
        return panel->isEventTapInstalled() && panel->graffitManager() && !panel->graffitManager()->isNullControl();
    }));
    clickAt(regionPixels().center());
    spinFor(300);
    ASSERT_EQ(backdrop.presses, 0);

    // The recording ends without the panel (a scheduled stop, an error).
    window.manager.stopRecord();
    ASSERT_TRUE(spinUntil([&] { return window.finishes > 0; }, 20000));
    EXPECT_FALSE(window.panel);
    EXPECT_EQ(RegionRecordPanel::panelInstance(), nullptr);
    clickAt(regionPixels().center());
    EXPECT_TRUE(spinUntil([&] { return backdrop.presses == 1; })) << "no press is swallowed after the panel";
}

TEST_F(RecordingPanelDesktop, TextTypedInTheRegionGetsTheKeyboardAndIsKeptWhenThePointerPressesElsewhere)
{
    // The panel alone, as during a recording: typing needs no file.
    window.panel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(static_cast<RegionRecordPanelDelegate*>(&window),
                                                                    kRegion.adjusted(-2, -2, 2, 2), false);
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(spinUntil([&] { return panel->toolsWindow()->windowHandle()->isExposed(); }));
    spinFor(300);
    clickAt(centreOf(panel->toolsWindow()->editorButton()));
    ASSERT_TRUE(spinUntil([&] {
        return panel->isEventTapInstalled() && panel->editorBackView() && panel->editorBackView()->palette();
    }));
    spinFor(200); // the palette on screen
    ZTScreenShotGraffitToolbar* palette = panel->editorBackView()->palette();
    clickAt(centreOf(palette->fontItem()));
    ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->graffitID() == QStringLiteral("text"); }));
    ASSERT_TRUE(spinUntil([&] { return panel->isEventTapInstalled(); }));

    // A press in the region opens the text window, which takes the keyboard
    // and the presses: the tap goes.
    clickAt(regionPixels().topLeft() + px(QPoint(100, 100)));
    ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->focus() != nullptr; }));
    EXPECT_TRUE(RegionRecordPanel::editorTexting());
    EXPECT_FALSE(panel->isEventTapInstalled());
    ZTTextWindow* text = panel->graffitManager()->focus();
    ASSERT_TRUE(spinUntil([&] { return text->isActiveWindow(); }));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Note")});
    ASSERT_TRUE(spinUntil([&] { return text->text() == QStringLiteral("Note"); })) << text->text().toStdString();

    // A press elsewhere in the region (seen by the monitors) keeps the text
    // and gives the region back to the drawing.
    clickAt(regionPixels().topLeft() + px(QPoint(500, 300)));
    ASSERT_TRUE(spinUntil([&] { return panel->graffitManager()->focus() == nullptr; }));
    EXPECT_EQ(panel->graffitManager()->entityCount(), 1);
    EXPECT_FALSE(RegionRecordPanel::editorTexting());
    EXPECT_TRUE(spinUntil([&] { return panel->isEventTapInstalled(); }));
    EXPECT_EQ(backdrop.presses, 1) << "only the press that ended the typing reached the window below";
}

// With both sound sources the toolbar is 45 points wider to the left; for a
// region at the display's left edge it still lies wholly on the display.
TEST_F(RecordingPanelDesktop, TheWiderToolbarOfBothSoundSourcesStaysOnTheDisplayAtItsLeftEdge)
{
    AppSettings::setSelectedAudioDevice(3);
    const QRectF region(0, 170, 400, 300);
    window.panel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(static_cast<RegionRecordPanelDelegate*>(&window),
                                                                    region.adjusted(-2, -2, 2, 2), false);
    RegionRecordPanel* panel = window.panel.get();
    ASSERT_TRUE(spinUntil([&] { return panel->toolsWindow()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(panel->toolsWindow()->microphoneSlider()->isVisible());
    ASSERT_TRUE(panel->toolsWindow()->systemSlider()->isVisible());
    const QRect display = qtRectOf(displayNamed(QStringLiteral("DUMMY0")));
    const QRect toolbar = panel->toolsWindow()->geometry();
    EXPECT_GE(toolbar.left(), display.left()) << "the toolbar's left end is off the display";
    EXPECT_TRUE(display.contains(toolbar));
    // Its controls answer there: the stop button is on the display.
    EXPECT_TRUE(display.contains(panel->toolsWindow()->stopButton()->mapToGlobal(QPoint(0, 0))));
}
