// The recording panel offscreen, through its delegate and its notifications:
// where the toolbar goes, the state display with its blink, pause, resume
// and stop, hiding, the level meter, the annotation editor's opening and its
// tool announcements, the webcam size list, the event tap's state machine
// and the click rings the monitors make, and clear().

#include "region/RegionRecordPanel.h"

#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"
#include "annotation/ZTTextWindow.h"
#include "platform/NotificationCenter.h"
#include "recording/RecordManager.h"
#include "region/LevelIndicator.h"
#include "region/MouseAnimation.h"
#include "region/RegionRecordCameraView.h"
#include "region/RegionRecordPanelHeader.h"
#include "region/RegionRecordSquare.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/RecordedAreaClearance.h"
#include "shared/controls/ShowUI.h"
#include "shared/controls/ZTButton.h"
#include "support/RectPrinting.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <thread>

namespace {

namespace G = RegionRecordPanelGeometry;

using testenv::spinFor;
using testenv::spinUntil;

// Expected texts are looked up in the language in force, so the tests compare against the same
// tables as the panel and don't repeat the wording.
QString lang(const char* key)
{
    return Lang::LangWithKeys(QString::fromLatin1(key));
}

// Records the commands in the order they arrive, which lets a test check sequence as well as
// presence. It changes no state by itself: after "pause" the paused flag is still false until the
// test sets it, and the panel asks that flag to choose between pausing and resuming.
struct Delegate : RegionRecordPanelDelegate {
    bool paused = false;
    bool camera = true;
    QStringList calls;
    bool RecordPanelCommandForHasUsableCameraDevices(RegionRecordPanel*) override { return camera; }
    bool RecordPanelCurrentRecordStateIsPause() override { return paused; }
    void RecordPanelCommandForPauseRecord(RegionRecordPanel*) override { calls << "pause"; }
    void RecordPanelCommandForResumeRecord(RegionRecordPanel*) override { calls << "resume"; }
    void RecordPanelCommandForStopRecord(RegionRecordPanel*) override { calls << "stop"; }
    void RecordPanel(RegionRecordPanel*, RegionRecordCameraView*) override { calls << "openCamera"; }
    void RecordPanelCmmandForCloseCamera(RegionRecordPanel*) override { calls << "closeCamera"; }
};

// Builds the same report the panel observes, with the elapsed seconds and the state as a code. It
// may be called from a worker thread, so callers run the event loop afterwards before they look at
// the panel.
void postState(RecordingState state, double seconds)
{
    platform::NotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(kUpdateRecordingStateNotification), {},
        {{QString::fromLatin1(kRecordDurationKey), seconds}, {QString::fromLatin1(kRecordStateKey), stateCode(state)}});
}

// The location is in screen coordinates, including the display's origin, and not relative to the
// region. Fields other than type and location keep their defaults.
GraffitMouseEvent mouse(GraffitMouseEvent::Type type, const QPointF& screen)
{
    GraffitMouseEvent event;
    event.type = type;
    event.location = screen;
    return event;
}

class RecordingPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so display and sound source are put back
        // before each test. A test that changes the display member has to call
        // setCurrentScreenInfo again before it makes a panel.
        AppSettings::setCurrentScreenInfo(ScreenInfo(QStringLiteral("Display"), display, 7, 1.0));
        AppSettings::setSelectedAudioDevice(1);
    }
    std::unique_ptr<RegionRecordPanel> make(const QRectF& rect = QRectF(298, 298, 644, 404), bool full = false)
    {
        // The rectangle is relative to the display, not to the desktop. The panel gets a plain
        // pointer to the fixture's delegate, which outlives it because the panel is a local of the
        // test.
        auto panel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(
            static_cast<RegionRecordPanelDelegate*>(&delegate), rect, full);
        return panel;
    }
    // Opens the annotation editor and waits for its delayed step.
    void openEditor(RegionRecordPanel& panel)
    {
        // This action is a toggle, so the helper expects a closed editor; with an open one it
        // would close it.
        panel.actionForOpenRealtimeEditorTool();
        spinFor(G::kAnimationStepDelayMs + 150);
        // A failed ASSERT leaves just this helper, not the calling test.
        ASSERT_NE(panel.graffitManager(), nullptr);
    }

    QRectF display{0, 0, 1920, 1080};
    Delegate delegate;
};

} // namespace

TEST_F(RecordingPanelTest, ToolbarGoesBelowTheRegionOnItsDisplayAndTheBoundaryAroundIt)
{
    // The second display: everything follows its origin.
    display = QRectF(1920, 0, 1920, 1080);
    AppSettings::setCurrentScreenInfo(ScreenInfo(QStringLiteral("Second"), display, 9, 1.0));
    const QRectF rect(298, 298, 644, 404);
    // Made after the settings were changed, since SetUp had already stored the first display.
    auto panel = make(rect);
    const QSizeF size = panel->toolbarLayout().size;
    // The x axis shows the origin at work: the right edge is at 1920 + 298 + 644 = 2862 on the
    // screen, while the region was given as ending at 942. The toolbar's top is 5 points under the
    // region's bottom edge.
    EXPECT_EQ(panel->toolbarFrame(), QRectF(1920 + 298 + 644 - size.width(), 298 - size.height() - 5, size.width(),
                                            size.height()));
    // Two coordinate systems side by side: the boundary view keeps the rectangle relative to its
    // display, and recordRectOnScreen() adds the display's origin. Mixing them goes unnoticed on a
    // display at (0, 0), which is why this test uses another one.
    EXPECT_EQ(panel->recordSquare()->recordRect(), rect);
    EXPECT_EQ(panel->recordRectOnScreen(), rect.translated(1920, 0));
    EXPECT_TRUE(panel->panelIsShowed());
    EXPECT_EQ(panel->header()->title(), QStringLiteral("00:00:00 ") + lang("Comm:Recording")) << "from the start";
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->image().name(), QStringLiteral("pauseRecording"));
    EXPECT_EQ(panel->toolsWindow()->cameraButton()->image().name(), QStringLiteral("webcamAdd"));
    EXPECT_TRUE(panel->toolsWindow()->cameraButton()->isEnabled()) << "the delegate has a camera";
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->toolTip(), lang("Button:Pause"));
    EXPECT_EQ(panel->toolsWindow()->stopButton()->toolTip(), lang("Button:Stop"));
    EXPECT_EQ(panel->toolsWindow()->hideButton()->toolTip(), lang("Button:Close"));
    EXPECT_EQ(RegionRecordPanel::panelInstance(), panel.get());
}

// The toolbar's window name is what window lists and switchers show: it is
// in the chosen language, as every other text of the panel.
TEST_F(RecordingPanelTest, TheToolbarWindowIsNamedInTheChosenLanguage)
{
    const struct {
        const char* language;
        const char* name;
    } cases[] = {{"English", "Recording"}, {"German", "Aufnahme l\u00e4uft"}};
    for (const auto& c : cases) {
        Lang::changeLangWithLang(QString::fromLatin1(c.language));
        auto panel = make();
        // The title is read when the window is made, so the language is set before make().
        // toStdString() gives UTF-8, which the literal with the umlaut must match byte for byte.
        EXPECT_EQ(panel->toolsWindow()->windowTitle().toStdString(), c.name) << c.language;
    }
    // The language is process-wide and would otherwise stay German for the tests that follow.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

TEST_F(RecordingPanelTest, AWholeDisplayHasNoBoundaryAndTheToolbarTopRight)
{
    auto panel = make(QRectF(0, 0, 1920, 1080), true);
    EXPECT_TRUE(panel->recordSquare()->recordRect().isEmpty());
    const QRectF frame = panel->toolbarFrame();
    EXPECT_EQ(1920 - frame.right(), 5);
    // With y pointing up, the top edge is y + height; QRectF::bottom() would give the same number
    // under a misleading name.
    EXPECT_EQ(1080 - (frame.y() + frame.height()), 27);
}

// The toolbar's small windows are told to keep off the recorded area while
// the toolbar is off it; a whole display leaves no room off it: the toolbar
// is in its top-right corner as ever, its editor grows downwards and its
// windows go where they always go. A region low on the display has its
// toolbar above it, and the editor opens upwards.
TEST_F(RecordingPanelTest, TheToolbarsWindowsKeepOffTheRecordedAreaWhereThereIsRoom)
{
    // The second row starts at y 20, too low for the toolbar and its 5 point gap, so it lands
    // above the region. This covers both directions in which the editor can open.
    const struct {
        const char* what;
        QRectF rect;
        bool full;
        bool keptOff;
    } cases[] = {
        {"a region, the toolbar below it", {298, 298, 644, 404}, false, true},
        {"a region low on the display, the toolbar above it", {298, 20, 644, 404}, false, true},
        {"a whole display", {0, 0, 1920, 1080}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto panel = make(c.rect, c.full);
        const QRectF area = panel->recordRectOnScreen();
        EXPECT_EQ(RecordedAreaClearance::area(), c.keptOff ? area : QRectF());
        const QRectF before = panel->toolbarFrame();
        openEditor(*panel);
        // openEditor() waits for the delayed step, not for the growth animation; the frame is
        // final after this further wait.
        spinFor(G::kEditorAnimationMs);
        const QRectF open = panel->toolbarFrame();
        EXPECT_EQ(open.height(), before.height() + G::kEditorGrowth);
        if (c.full)
            EXPECT_EQ(open.y() + open.height(), before.y() + before.height()) << "downwards, its top edge staying";
        else
            EXPECT_FALSE(open.intersects(area)) << "the editor opened over the area";
        // Called by hand, before the destructor, to show that clear() itself withdraws the
        // process-wide area. A leftover would push the windows of a later panel away from a region
        // no longer recorded.
        panel->clear();
        EXPECT_TRUE(RecordedAreaClearance::area().isEmpty()) << "cleared with the panel";
    }
}

TEST_F(RecordingPanelTest, SoundSourcesShapeTheToolbarAndTheMeter)
{
    AppSettings::setSelectedAudioDevice(1);
    // The temporary panel is destroyed at the end of this statement, so its width is taken before
    // the source changes and no second panel is alive when the next one is made.
    const double oneSource = make()->toolbarFrame().width();
    AppSettings::setSelectedAudioDevice(3);
    auto both = make();
    EXPECT_EQ(both->toolbarFrame().width(), oneSource + 45);
    EXPECT_EQ(both->toolbarFrame().right(), 298 + 644) << "extended to the left";
    EXPECT_TRUE(both->toolsWindow()->levelIndicator()->isEnabled());

    both.reset();
    // Built directly because the last argument, false for no sound, is not among those make()
    // passes on. The call to window() is there for its effect, as its result is dropped.
    auto silent = std::make_unique<RegionRecordPanel>(QRectF(298, 298, 644, 404), false, false);
    silent->window();
    EXPECT_LT(silent->toolbarFrame().width(), oneSource);
    EXPECT_FALSE(silent->toolsWindow()->levelIndicator()->isEnabled()) << "greyed";
    EXPECT_TRUE(silent->toolsWindow()->systemSlider()->isHidden());
    EXPECT_TRUE(silent->toolsWindow()->microphoneSlider()->isHidden());
    // Levels are ignored without sound.
    platform::NotificationCenter::defaultCenter().postNotification(kUpdateAudioInputLevelNotification, {},
                                                                   {{kAudioInputLevelKey, 0.2f}});
    // With sound, a level of 0.2 would show as 0.8; the meter stays at 0 because the report is not
    // applied.
    EXPECT_EQ(silent->toolsWindow()->levelIndicator()->doubleValue(), 0);
}

TEST_F(RecordingPanelTest, LevelMeterFollowsTheLevel)
{
    auto panel = make();
    LevelIndicator* meter = panel->toolsWindow()->levelIndicator();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.postNotification(kUpdateAudioInputLevelNotification, {}, {{kAudioInputLevelKey, 0.2f}});
    // The level travels as a float, and 0.2f widened to double is not exactly 0.2, hence a
    // tolerance. No event loop runs in between: a report posted on the panel's own thread is
    // applied before postNotification returns.
    EXPECT_NEAR(meter->doubleValue(), 0.8, 1e-6);
    center.postNotification(kUpdateAudioInputLevelNotification, {}, {{kAudioInputLevelKey, 0.3f}});
    EXPECT_NEAR(meter->doubleValue(), 0.9, 1e-6);
    center.postNotification(kUpdateAudioInputLevelNotification);
    // A report without a level counts as silence, so the meter drops from 0.9 to 0 and does not
    // keep its last value.
    EXPECT_EQ(meter->doubleValue(), 0);
}

TEST_F(RecordingPanelTest, StateReportsFromAnyThreadSetTheTitleAndThePausedBlink)
{
    auto panel = make();
    // join() makes sure the report has been posted before the wait begins. The panel's widgets
    // belong to this thread, so the report takes effect when the event loop runs in spinFor().
    std::thread([] { postState(RecordingState::Paused, 65.7); }).join();
    spinFor(50);
    // The fraction is cut off, not rounded: 65.7 seconds are 1 minute and 5 seconds.
    EXPECT_EQ(panel->header()->title(), QStringLiteral("00:01:05 ") + lang("Comm:Paused"));
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->toolTip(), lang("Button:Resume"));
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->image().name(), QStringLiteral("startRecording"));
    EXPECT_TRUE(panel->isPausedBlinking());
    EXPECT_TRUE(panel->recordSquare()->isPaused());
    // The title goes out and comes back; a loaded machine may run a blink
    // step late, so each change is awaited, not timed.
    EXPECT_TRUE(spinUntil([&] { return panel->header()->titleAlpha() == 0.0f; }, 10 * G::kPausedBlinkMs))
        << "blinks every half second";
    EXPECT_TRUE(spinUntil([&] { return panel->header()->titleAlpha() == 1.0f; }, 10 * G::kPausedBlinkMs));

    // A negative duration is shown as zero, with no minus sign and no wrapped number.
    postState(RecordingState::Recording, -3);
    spinFor(50);
    EXPECT_EQ(panel->header()->title(), QStringLiteral("00:00:00 ") + lang("Comm:Recording"));
    // Resuming must also bring the title back in full, since the blink may be stopped in the half
    // second when the title is out.
    EXPECT_EQ(panel->header()->titleAlpha(), 1.0f);
    EXPECT_FALSE(panel->isPausedBlinking());
    EXPECT_FALSE(panel->recordSquare()->isPaused());
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->image().name(), QStringLiteral("pauseRecording"));

    // Other states and empty reports change nothing.
    const QString title = panel->header()->title();
    // Had this report been taken, 99 seconds would show as 00:01:39.
    postState(RecordingState::Stopped, 99);
    platform::NotificationCenter::defaultCenter().postNotification(
        QString::fromLatin1(kUpdateRecordingStateNotification));
    spinFor(50);
    EXPECT_EQ(panel->header()->title(), title);
}

// The pause button's press shows the new state at once, with the elapsed
// time last shown: no report of the recording has to come first.
TEST_F(RecordingPanelTest, ThePauseButtonShowsPausedAtOnceAndResumeRecordingAgain)
{
    // Unlike the fixture's delegate, this one changes its paused flag within the command, so the
    // panel finds the new state when it asks again right after the call. It is declared before the
    // panel and therefore outlives it.
    struct Recording : Delegate {
        void RecordPanelCommandForPauseRecord(RegionRecordPanel*) override { paused = true; }
        void RecordPanelCommandForResumeRecord(RegionRecordPanel*) override { paused = false; }
    } recording;
    auto panel = ShowUI::showRegionRecordPanel<RegionRecordPanel>(static_cast<RegionRecordPanelDelegate*>(&recording),
                                                                  QRectF(298, 298, 644, 404), false);
    postState(RecordingState::Recording, 42.4);
    spinFor(50);
    ASSERT_EQ(panel->header()->title().toStdString(), (QStringLiteral("00:00:42 ") + lang("Comm:Recording")).toStdString());

    panel->actionForPauseRecord();
    // Checked with no spin after the press, which proves the change happens inside the action. The
    // 42 comes from the earlier report of 42.4 seconds that the panel remembered.
    EXPECT_EQ(panel->header()->title().toStdString(), (QStringLiteral("00:00:42 ") + lang("Comm:Paused")).toStdString());
    EXPECT_EQ(panel->header()->titleAlpha(), 1.0f);
    EXPECT_TRUE(panel->isPausedBlinking());
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->image().name(), QStringLiteral("startRecording"));
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->toolTip(), lang("Button:Resume"));

    // The same action serves both directions: the delegate now says paused, so this press resumes.
    panel->actionForPauseRecord();
    EXPECT_EQ(panel->header()->title().toStdString(), (QStringLiteral("00:00:42 ") + lang("Comm:Recording")).toStdString());
    EXPECT_FALSE(panel->isPausedBlinking());
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->image().name(), QStringLiteral("pauseRecording"));
}

TEST_F(RecordingPanelTest, PauseAsksTheDelegateAndStopClosesTheWebcamFirst)
{
    auto panel = make();
    panel->actionForPauseRecord();
    // Set by hand to stand for a recorder that has paused; without it the second press would ask
    // for "pause" again.
    delegate.paused = true;
    panel->actionForPauseRecord();
    EXPECT_EQ(delegate.calls, (QStringList{"pause", "resume"}));
    // Rewriting the texts asks for the state anew: the button must keep saying resume and not fall
    // back to the text of a fresh panel.
    panel->changeLanguageText();
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->toolTip(), lang("Button:Resume"));

    delegate.calls.clear();
    panel->actionForOpenOrCloseCameraWindow();
    // The webcam view opens in a delayed step, so neither the view nor its size list is looked at
    // before this wait.
    spinFor(G::kAnimationStepDelayMs + 100);
    EXPECT_TRUE(panel->cameraView()->isVisible());
    EXPECT_EQ(panel->cameraView()->frame(), G::cameraViewFrame(panel->recordRect()));
    EXPECT_EQ(panel->toolsWindow()->cameraButton()->image().name(), QStringLiteral("webcamRemove"));
    EXPECT_TRUE(panel->toolsWindow()->cameraSizeList()->isVisible());
    panel->actionForStopRecord();
    // The order is the rule here: the webcam is closed while the recording still runs, and the
    // stop command comes last.
    EXPECT_EQ(delegate.calls, (QStringList{"openCamera", "closeCamera", "stop"}));
    EXPECT_FALSE(panel->cameraView()->isVisible());
    // The instance pointer is dropped by the stop, although the panel object lives on until the
    // end of the test. Code that reaches the panel through panelInstance() has to expect null from
    // then on.
    EXPECT_EQ(RegionRecordPanel::panelInstance(), nullptr);
    EXPECT_FALSE(panel->isMonitoring());
    // Nothing is left to do a second time.
    panel->clear();
    EXPECT_EQ(delegate.calls.size(), 3);
}

TEST_F(RecordingPanelTest, WithoutADelegateCommandsAreDropped)
{
    // No delegate is set on this path, so there is nobody to ask about cameras, and the button is
    // disabled with the reason as its tooltip. The pause state falls back to not paused.
    auto panel = std::make_unique<RegionRecordPanel>(QRectF(298, 298, 644, 404), false, true);
    panel->window();
    EXPECT_FALSE(panel->toolsWindow()->cameraButton()->isEnabled());
    EXPECT_EQ(panel->toolsWindow()->cameraButton()->toolTip(), lang("Comm:NoCameraFound")) << "why not";
    EXPECT_EQ(panel->toolsWindow()->pauseButton()->toolTip(), lang("Button:Pause"));
    panel->actionForPauseRecord();
    panel->actionForStopRecord(); // still clears
    EXPECT_FALSE(panel->toolsWindow()->isVisible());
}

TEST_F(RecordingPanelTest, HideAnnouncesItselfAndShowBringsTheToolbarBack)
{
    auto panel = make();
    int hidden = 0;
    // Declared after the counter it writes to, so it is destroyed first and can't call into a dead
    // variable.
    platform::ScopedObserver observer(kDidHideRecordPanelNotification, [&](const platform::Notification&) { ++hidden; });
    panel->actionForHidePanel();
    EXPECT_FALSE(panel->panelIsShowed());
    EXPECT_EQ(hidden, 1);
    panel->showRecordPanel(true);
    EXPECT_TRUE(panel->panelIsShowed());
}

TEST_F(RecordingPanelTest, EditorOpensOnceAtATimeAndItsToolsGovernTheTap)
{
    auto panel = make();
    const QRectF before = panel->toolbarFrame();
    panel->actionForOpenRealtimeEditorTool();
    // Without the guard this second call would act as the closing half of the toggle and undo the
    // opening.
    panel->actionForOpenRealtimeEditorTool(); // within 0.3 s: ignored
    EXPECT_TRUE(panel->isEditorAnimating());
    spinFor(G::kAnimationStepDelayMs + 150);
    ASSERT_NE(panel->editorBackView(), nullptr);
    ASSERT_NE(panel->graffitManager(), nullptr);
    G::ToolbarExtras editor;
    editor.editorOpen = true;
    editor.editorBoxMinWidth = RealtimeEditorBackView::minimumBoxWidth();
    // The expected frame comes from the geometry function without an area, which means growth
    // downwards. That agrees with the panel because this toolbar sits below its region.
    EXPECT_EQ(panel->toolbarFrame(), G::toolbarFrameFor(before, before.size(), editor))
        << "one opening, 100 points taller";
    EXPECT_GE(panel->editorBackView()->width(), RealtimeEditorBackView::minimumBoxWidth()) << "room for the style bar";
    EXPECT_TRUE(RegionRecordPanel::enableCGEventMonitor());
    // The palette announces the rectangle at set-up; the tap follows a step later.
    spinFor(50);
    EXPECT_EQ(panel->graffitManager()->graffitID(), QStringLiteral("square"));
    EXPECT_TRUE(panel->isEventTapInstalled());

    // No tool: the tap goes; a tool: it comes back.
    ZTScreenShotGraffitToolbar* palette = panel->editorBackView()->palette();
    ASSERT_NE(palette, nullptr);
    // Choosing the tool that is already active switches it off. The rectangle was preselected, so
    // this one call leaves no tool, and the tap is removed at once, without a wait.
    palette->actionForChangeTool(palette->squareItem());
    EXPECT_FALSE(RegionRecordPanel::enableCGEventMonitor());
    EXPECT_FALSE(panel->isEventTapInstalled());
    EXPECT_TRUE(panel->graffitManager()->isNullControl());
    palette->actionForChangeTool(palette->arrowItem());
    // Installing after a tool change happens a step later, unlike removing, so the event loop has
    // to run first.
    spinFor(20);
    EXPECT_TRUE(panel->isEventTapInstalled());
    EXPECT_EQ(panel->graffitManager()->graffitID(), QStringLiteral("arrow"));

    // Hiding the toolbar takes the tap; showing brings it back.
    panel->showRecordPanel(false);
    EXPECT_FALSE(panel->isEventTapInstalled());
    // A hidden toolbar blocks the tap even on a direct request: the call returns false and
    // installs nothing.
    EXPECT_FALSE(panel->startCGEventMonitor());
    panel->showRecordPanel(true);
    EXPECT_TRUE(panel->isEventTapInstalled());

    // The size list open: no tap.
    panel->comboBoxWillPopUp();
    EXPECT_FALSE(panel->isEventTapInstalled());
    panel->comboBoxWillDismiss();
    EXPECT_TRUE(panel->isEventTapInstalled());

    // Closing: tap, manager and box go at once; the toolbar shrinks back.
    panel->actionForOpenRealtimeEditorTool();
    EXPECT_FALSE(panel->isEventTapInstalled());
    EXPECT_EQ(panel->graffitManager(), nullptr);
    EXPECT_EQ(panel->editorBackView(), nullptr);
    spinFor(G::kAnimationStepDelayMs + 100);
    EXPECT_EQ(panel->toolbarFrame(), before);
    EXPECT_FALSE(RegionRecordPanel::enableCGEventMonitor());
}

TEST_F(RecordingPanelTest, TheTapStaysOverTheToolbarWhoseControlsItLeavesOut)
{
    auto panel = make();
    openEditor(*panel);
    spinFor(50);
    ASSERT_TRUE(panel->isEventTapInstalled());
    // Over the toolbar the tap stays, so the first press back in the region
    // is drawn (the toolbar's own presses are handed on to it).
    panel->monitorEvent(mouse(GraffitMouseEvent::MouseMoved, panel->toolbarFrame().center()));
    EXPECT_TRUE(panel->isEventTapInstalled());
    panel->monitorEvent(mouse(GraffitMouseEvent::MouseMoved, panel->recordRectOnScreen().center()));
    EXPECT_TRUE(panel->isEventTapInstalled());
    // While the editor draws, the monitors make no rings.
    panel->monitorEvent(mouse(GraffitMouseEvent::RightMouseDown, panel->recordRectOnScreen().center()));
    EXPECT_TRUE(panel->mouseHotSpotView()->findChildren<MouseAnimationView*>().isEmpty());
    // A text window taking the keyboard takes the tap away.
    panel->graffitManager(panel->graffitManager(), nullptr);
    // This overload is the notice that a text window has taken the keyboard. It is given a null
    // window here, so the notice alone sets the flag, and while the flag holds the tap can't be
    // started by hand either.
    EXPECT_TRUE(RegionRecordPanel::editorTexting());
    EXPECT_FALSE(panel->isEventTapInstalled());
    EXPECT_FALSE(panel->startCGEventMonitor());
}

TEST_F(RecordingPanelTest, TheTapFeedsTheDrawingAndMakesRingsThePressesInsideTheRegion)
{
    // Both settings are needed for rings; with one of them off a press makes none.
    AppSettings::setBoolCaptureMouseCursor(true);
    AppSettings::setBoolShowMouseClickAnimation(true);
    auto panel = make();
    openEditor(*panel);
    spinFor(50);
    const QRectF region = panel->recordRectOnScreen();
    // topLeft() is the corner with the smallest x and y, which is the lower left one on a y-up
    // screen. The points are (398, 398) and (598, 548), both inside the region.
    const QPointF a = region.topLeft() + QPointF(100, 100);
    const QPointF b = region.topLeft() + QPointF(300, 250);
    panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDown, a));
    panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDragged, (a + b) / 2));
    panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDragged, b));
    panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseUp, b));
    spinFor(50);
    ZTGraffitManager* manager = panel->graffitManager();
    // Press, two drag steps and release belong to one shape: the drags stretch the rectangle begun
    // by the press and don't add more. In the same way the ring comes from the press alone.
    ASSERT_EQ(manager->entityCount(), 1) << "one rectangle";
    EXPECT_EQ(manager->regionRect(), region);
    EXPECT_EQ(panel->mouseHotSpotView()->findChildren<MouseAnimationView*>().size(), 1) << "one ring for the press";
}

// Typing ends with the press that chooses another tool, whichever comes
// first to the panel, the tool or the press: the text is kept, the press
// draws nothing, and after a shape drawn with the new tool the first click
// with the text tool opens a new text box.
TEST_F(RecordingPanelTest, AnotherToolEndsTheTypingSoTheTextToolsFirstClickAfterAShapeOpensABox)
{
    for (const bool toolFirst : {false, true}) {
        SCOPED_TRACE(toolFirst ? "the tool before the press" : "the press before the tool");
        auto panel = make();
        openEditor(*panel);
        spinFor(50);
        // The manager belongs to the open editor, so this pointer is good while the editor stays
        // open, which it does until the end of the pass.
        ZTGraffitManager* manager = panel->graffitManager();
        ZTScreenShotGraffitToolbar* palette = panel->editorBackView()->palette();
        const QRectF region = panel->recordRectOnScreen();
        QPointF pointer = region.topLeft() + QPointF(100, 300);
        // Replaces the real cursor, which a test can't place, with a variable the test moves. The
        // lambda holds a reference, so later assignments to pointer are seen without setting the
        // source again.
        manager->setPointerLocationSource([&] { return pointer; });

        palette->actionForChangeTool(palette->fontItem());
        spinFor(20);
        // With the text tool active a press opens a text box at the pointer and gives it the
        // focus. The box gets some text so that there is something to keep when the typing ends.
        panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDown, pointer));
        spinFor(20);
        ASSERT_NE(manager->focus(), nullptr) << "a text box";
        manager->focus()->setText(QStringLiteral("Hi"));

        // The press on the palette's rectangle tool, seen by the monitors.
        pointer = panel->toolbarFrame().center();
        if (toolFirst)
            palette->actionForChangeTool(palette->squareItem());
        panel->monitorEvent(mouse(GraffitMouseEvent::LeftMouseDown, pointer));
        if (!toolFirst)
            palette->actionForChangeTool(palette->squareItem());
        spinFor(20);
        EXPECT_EQ(manager->focus(), nullptr) << "the typing ended";
        // A count of 2 here would mean the press on the palette had also drawn with the new tool,
        // and 0 that the typed text was lost.
        ASSERT_EQ(manager->entityCount(), 1) << "the text, and nothing drawn by the press";

        // The shape spans y 398 to 548, away from the text placed at y 598, so this press starts a
        // rectangle and does not land where the text was put.
        const QPointF a = region.topLeft() + QPointF(100, 100);
        const QPointF b = region.topLeft() + QPointF(300, 250);
        panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDown, a));
        panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDragged, b));
        panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseUp, b));
        spinFor(20);
        ASSERT_EQ(manager->entityCount(), 2) << "the rectangle";

        palette->actionForChangeTool(palette->fontItem());
        spinFor(20);
        // This point, (498, 498), lies within the rectangle just drawn, so the click has to open a
        // box even over an existing shape.
        pointer = region.topLeft() + QPointF(200, 200);
        panel->eventCallBack(mouse(GraffitMouseEvent::LeftMouseDown, pointer));
        spinFor(20);
        EXPECT_NE(manager->focus(), nullptr) << "no text box at the first click";
        // The source refers to pointer, which is destroyed before the panel because it was
        // declared later. Clearing it keeps the panel's teardown from reading a dead variable.
        manager->setPointerLocationSource(nullptr);
    }
}

TEST_F(RecordingPanelTest, MonitorsMakeRingsForPressesInsideTheRegionWhenTheSettingsAllow)
{
    // A display that does not start at the origin.
    display = QRectF(1920, 0, 1920, 1080);
    AppSettings::setCurrentScreenInfo(ScreenInfo(QStringLiteral("Second"), display, 9, 1.0));
    AppSettings::setBoolCaptureMouseCursor(true);
    AppSettings::setBoolShowMouseClickAnimation(true);
    AppSettings::setMouseHotSpotSize(32);
    auto panel = make();
    QWidget* host = panel->mouseHotSpotView();
    const auto rings = [&] { return host->findChildren<MouseAnimationView*>().size(); };
    const QPointF inside = panel->recordRectOnScreen().topLeft() + QPointF(50, 60);
    panel->monitorEvent(mouse(GraffitMouseEvent::LeftMouseDown, inside));
    ASSERT_EQ(rings(), 1);
    const MouseAnimationView* ring = host->findChildren<MouseAnimationView*>().first();
    // The ring is placed relative to the display: the screen point (2268, 358) less the origin's
    // 1920 is (348, 358), and the view is then set one point to the left and one up, at (347,
    // 359).
    EXPECT_EQ(ring->mouseAnimation()->location(), panel->recordRect().topLeft() + QPointF(50 - 1, 60 + 1));
    EXPECT_EQ(ring->mouseAnimation()->eventType(), 1u);
    panel->monitorEvent(mouse(GraffitMouseEvent::RightMouseDown, inside));
    EXPECT_EQ(rings(), 2);
    panel->monitorEvent(mouse(GraffitMouseEvent::MouseMoved, inside));
    // On the same display but left of the region, whose left edge is at 1920 + 298 = 2218.
    panel->monitorEvent(mouse(GraffitMouseEvent::LeftMouseDown, QPointF(1920 + 10, 1000)));
    EXPECT_EQ(rings(), 2) << "no ring for moves or outside the region";
    AppSettings::setBoolShowMouseClickAnimation(false);
    panel->monitorEvent(mouse(GraffitMouseEvent::LeftMouseDown, inside));
    // Switched on again so that the next press is refused because of the cursor setting alone;
    // otherwise the two settings would not be tested separately.
    AppSettings::setBoolShowMouseClickAnimation(true);
    AppSettings::setBoolCaptureMouseCursor(false);
    panel->monitorEvent(mouse(GraffitMouseEvent::LeftMouseDown, inside));
    EXPECT_EQ(rings(), 2) << "not without both settings";
}

TEST_F(RecordingPanelTest, SizeListResizesTheWebcamInsideTheRegion)
{
    auto panel = make(QRectF(100, 100, 800, 600));
    panel->actionForOpenOrCloseCameraWindow();
    spinFor(G::kAnimationStepDelayMs + 100);
    panel->comboBoxSelectionDidChange(3); // 640x480, at the right edge: moved left
    spinFor(20);
    // The webcam starts at 900 - 5 - 160 = 735. At 640 wide it would end at 1375, past the
    // region's right edge of 900, so x becomes 900 - 640 = 260. The height fits, 105 + 480 = 585,
    // and y stays.
    EXPECT_EQ(panel->cameraView()->frame(), QRectF(260, 105, 640, 480));
    // An index with no entry in the list leaves the size as it is.
    panel->comboBoxSelectionDidChange(9);
    spinFor(20);
    EXPECT_EQ(panel->cameraView()->frame(), QRectF(260, 105, 640, 480));
    // Switching off hides it and the list at once; the camera closes later.
    delegate.calls.clear();
    panel->actionForOpenOrCloseCameraWindow();
    EXPECT_FALSE(panel->cameraView()->isVisible());
    EXPECT_FALSE(panel->toolsWindow()->cameraSizeList()->isVisible());
    // The closing command is still pending here. Code that switches the webcam off can't count on
    // the camera being released when the action returns, only after the delayed step.
    EXPECT_TRUE(delegate.calls.isEmpty());
    spinFor(G::kAnimationStepDelayMs + 100);
    EXPECT_EQ(delegate.calls, QStringList{"closeCamera"});
}
