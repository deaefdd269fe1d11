// The region overlay on the test desktop (DUMMY0 at 0,0 and DUMMY1 at
// 1920,0, both 1920x1080 pixels), driven with xdotool as a user drives it: a
// drag and OK report the rectangle in the display's local points, the overlay
// dims the display but the selection, hovering snaps to a window's frame,
// Escape clears and then cancels, and the last rectangle of a display is
// offered there again after a relaunch. Every place is in points that lie on
// a display of 960x540 points, so the tests hold on a desktop scaled up to
// 200 % too (scripts/test.sh runs them at 150 % and 200 % as well).

#include "region/FullScreenWindow.h"
#include "region/LastSelectRegionManager.h"
#include "region/RegionGeometry.h"
#include "region/RegionRecordFlow.h"
#include "region/RegionSelectBackView.h"
#include "region/RegionSizeView.h"
#include "region/SelectRegionPanelView.h"

#include "platform/UserDefaults.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "platform/WindowGeometry.h"
#include "platform/WindowList.h"
#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/RectPrinting.h"
#include "support/RegionDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <memory>

using namespace regiondesktop;

namespace {

// A plain white window of the test's own, not managed by the window manager,
// so that it lies exactly where it is put and never snaps.
class WhiteWindow : public QWidget {
public:
    explicit WhiteWindow(const QRect& pixels)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint)
    {
        setGeometry(pixels);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// A window as applications have them: managed, with a title bar and frame.
std::unique_ptr<QWidget> managedWindow(const QRect& pixels)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Region snap target"));
    window->setGeometry(pixels);
    window->show();
    window->raise();
    window->activateWindow();
    const quint32 id = static_cast<quint32>(window->winId());
    // Decorated and in the window manager's stacking list, on top.
    const bool managed = spinUntil(
        [&] {
            const auto windows = platform::WindowList::onScreenWindows();
            return window->frameGeometry() != window->geometry() && !windows.isEmpty()
                && windows.first().windowId == id;
        },
        10000);
    EXPECT_TRUE(managed) << "the window manager did not take the test window";
    spinFor(200);
    return window;
}

// Qt's window rectangle of points local to a display.
QRect qtRectOn(const platform::DisplayDescription& display, const QRectF& local)
{
    return platform::WindowGeometry::qtRectFromSpecRect(local.translated(display.frame.topLeft()));
}

class RegionOverlayDesktop : public ::testing::Test {
protected:
    void TearDown() override
    {
        delete overlay;
        xdotool(moveTo(QPoint(960, 1070))); // out of the next test's way
    }

    testenv::DesktopLock input{QStringLiteral("input")};
    testenv::DesktopLock screen{QStringLiteral("screen")}; // the overlay covers a whole display
    RecordingDelegate delegate;
    FullScreenWindow* overlay = nullptr;
};

} // namespace

TEST_F(RegionOverlayDesktop, DragAndOkOnTheSecondDisplayReportLocalPoints)
{
    const platform::DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    // Local points (24, 40) to (624, 520): the display's top half and more.
    WhiteWindow white(qtRectOn(second, QRectF(24, 40, 600, 480)));
    ASSERT_TRUE(spinUntil([&] { return white.isVisible(); }));
    spinFor(200);
    overlay = openShown(second, QRectF(), &delegate);
    EXPECT_EQ(overlay->geometry(), qtRectOf(second));
    EXPECT_EQ(overlay->size(), second.frame.size().toSize()) << "the overlay works in the display's points";

    dragOn(*overlay, {100, 500}, {801, 299});
    ASSERT_TRUE(spinUntil([&] { return overlay->isRegionLocked(); })) << "the drag did not arrive";
    const QRectF selected(100, 298, 702, 202);
    EXPECT_EQ(overlay->selection(), selected) << "odd sizes made even, the top edge kept";

    // The size panel sits right-aligned under the selection; the bubble above it.
    SelectRegionPanelView* panel = overlay->regionPanelView();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frameInParent().topLeft(),
              QPointF(100 + 702 - panel->width(), 298 - SelectRegionPanelView::kPanelHeight - 5));
    EXPECT_EQ(panel->mapToGlobal(QPoint(0, 0)),
              qtRectOf(second).topLeft() + QPoint(100 + 702 - panel->width(), int(second.frame.height()) - 298 + 5));

    // The display is dimmed outside the selection and clear inside it, right
    // up to its edges in device pixels.
    spinFor(300);
    const QColor outside = rootColour(rootPixel(*overlay, {60, 400}));  // white window, dimmed
    const QColor inside = rootColour(rootPixel(*overlay, {300, 400}));  // white window, in the hole
    EXPECT_NEAR(outside.red(), 128, 12) << "outside the selection";
    EXPECT_GT(inside.red(), 225) << "inside the selection";
    const QPoint holeTopLeft = rootPixel(*overlay, {100, 500});
    EXPECT_GT(rootColour(holeTopLeft + QPoint(2, 2)).red(), 225) << "just inside the top-left corner";
    EXPECT_NEAR(rootColour(holeTopLeft + QPoint(-6, 40)).red(), 128, 12) << "just left of the selection";

    clickOn(*panel->okButton());
    ASSERT_TRUE(spinUntil([&] { return !delegate.selected.isEmpty(); })) << "OK did not arrive";
    EXPECT_EQ(delegate.selected, (QList<QRectF>{selected}));
    EXPECT_EQ(delegate.cancels, 0);
    EXPECT_TRUE(overlay->isVisible()) << "the creator orders the overlay out, not the overlay";
}

TEST_F(RegionOverlayDesktop, HoverSnapsToAWindowsFrameAndEscapeCancelsAtOnce)
{
    AppSettings::setIsFirstUseToRecord(false);
    const platform::DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    const auto target = managedWindow(qtRectOn(second, QRectF(200, 100, 400, 300)));
    // The frame as the window manager drew it, in the display's local points:
    // from its bottom-left corner, y up.
    QRectF expected;
    for (const platform::WindowDescription& w : platform::WindowList::onScreenWindows())
        if (w.windowId == static_cast<quint32>(target->winId()))
            expected = w.bounds.translated(-second.frame.topLeft());
    ASSERT_FALSE(expected.isEmpty());
    overlay = openShown(second, QRectF(), &delegate);

    xdotool(moveTo(rootPixelOn(second, expected.center())) << QStringLiteral("mousemove_relative")
                                                             << QStringLiteral("1") << QStringLiteral("1"));

    EXPECT_TRUE(spinUntil([&] { return overlay->selection() == expected; }))
        << "selection " << testing::PrintToString(overlay->selection()) << " frame "
        << testing::PrintToString(expected);
    EXPECT_FALSE(overlay->isRegionLocked());

    // A click takes it, normalised; Escape cancels at once, as the tips say.
    xdotool({QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(spinUntil([&] { return overlay->isRegionLocked(); }));
    EXPECT_EQ(overlay->selection(), RegionGeometry::normalizedRect(expected, QPointF(), second.frame.size()));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(spinUntil([&] { return delegate.cancels > 0; })) << "Escape did not cancel";
    // A click while getting out (this delegate leaves the overlay up) makes no new selection.
    const QRectF before = overlay->selection();
    xdotool(moveTo(rootPixelOn(second, {60, 60})) << QStringLiteral("click") << QStringLiteral("1"));
    spinFor(300);
    EXPECT_EQ(delegate.cancels, 1) << "one Escape, one cancel";
    EXPECT_EQ(overlay->selection(), before);
    EXPECT_TRUE(delegate.selected.isEmpty());
}

// Escape cancels whatever has the keyboard focus: a field of the size panel,
// or another window of the program (the overlay holds the keyboard).
TEST_F(RegionOverlayDesktop, EscapeCancelsWhereverTheFocusIs)
{
    const platform::DisplayDescription first = displayNamed(QStringLiteral("DUMMY0"));
    overlay = openShown(first, QRectF(200, 100, 400, 300), &delegate);
    SelectRegionPanelView* panel = overlay->regionPanelView();
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }));
    QWidget* field = panel->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    clickOn(*field);
    ASSERT_TRUE(spinUntil([&] { return field->hasFocus(); })) << "the field did not take the focus";
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(spinUntil([&] { return delegate.cancels == 1; })) << "Escape in the size panel did not cancel";
    delete overlay;
    overlay = nullptr;

    // Another window of ours has Qt's focus while the overlay is up.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window of the program"));
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(spinUntil([&] { return other.windowHandle() && other.windowHandle()->isExposed(); }));
    overlay = openShown(first, QRectF(200, 100, 400, 300), &delegate);
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWindow() == other.windowHandle(); }));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(spinUntil([&] { return delegate.cancels == 2; })) << "Escape with another window focused did not cancel";
}

TEST_F(RegionOverlayDesktop, RightClickClearsThenCancels)
{
    const platform::DisplayDescription first = displayNamed(QStringLiteral("DUMMY0"));
    overlay = openShown(first, QRectF(200, 200, 640, 360), &delegate);
    EXPECT_TRUE(overlay->isRegionLocked());
    xdotool(moveTo(rootPixelOn(first, {900, 100})) << QStringLiteral("click") << QStringLiteral("3"));
    ASSERT_TRUE(spinUntil([&] { return !overlay->isRegionLocked(); }));
    EXPECT_EQ(overlay->selection(), QRectF());
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    EXPECT_TRUE(spinUntil([&] { return delegate.cancels == 1; }));
}

TEST_F(RegionOverlayDesktop, LastRegionOfTheSecondDisplayIsOfferedThereAfterARelaunch)
{
    const platform::DisplayDescription first = displayNamed(QStringLiteral("DUMMY0"));
    const platform::DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    auto manager = std::make_unique<LastSelectRegionManager>();
    ASSERT_EQ(RegionRecordFlow::initialRegion(*manager, screenInfoOf(second)), QRectF());

    // What the main window does on OK: remember the rectangle for the display, order out.
    delegate.onSelect = [&](FullScreenWindow* window, const QRectF& rect) {
        RegionRecordFlow::rememberRegion(*manager, rect, screenInfoOf(second));
        window->setWindowOpacity(0);
        window->orderOut();
    };
    overlay = openShown(second, QRectF(), &delegate);
    dragOn(*overlay, {200, 500}, {840, 140});
    ASSERT_TRUE(spinUntil([&] { return overlay->isRegionLocked(); }));
    clickOn(*overlay->regionPanelView()->okButton());
    ASSERT_TRUE(spinUntil([&] { return !delegate.selected.isEmpty(); }));
    const QRectF chosen(200, 140, 640, 360);
    EXPECT_EQ(delegate.selected.value(0), chosen);
    EXPECT_FALSE(overlay->isVisible());
    delete overlay;
    overlay = nullptr;

    // The relaunch: the settings are read from their files again.
    AppSettings::setLastSelectedRecordRegion(QRectF(10, 20, 400, 300));
    platform::UserDefaults::resetAll();
    manager = std::make_unique<LastSelectRegionManager>();
    EXPECT_EQ(RegionRecordFlow::initialRegion(*manager, screenInfoOf(second)), chosen);
    EXPECT_EQ(RegionRecordFlow::initialRegion(*manager, screenInfoOf(first)), QRectF(10, 20, 400, 300))
        << "the first display falls back to the older single rectangle, never to the second's";

    delegate.onSelect = nullptr;
    overlay = openShown(second, RegionRecordFlow::initialRegion(*manager, screenInfoOf(second)), &delegate);
    EXPECT_EQ(overlay->selection(), chosen);
    EXPECT_TRUE(overlay->isRegionLocked());
    EXPECT_TRUE(overlay->regionPanelView()->isVisible());
    clickOn(*overlay->regionPanelView()->okButton());
    ASSERT_TRUE(spinUntil([&] { return delegate.selected.size() == 2; }));
    EXPECT_EQ(delegate.selected.at(1), chosen) << "offered ready to confirm";
}

namespace {

// The alert sheet on screen, if one is shown.
AlertSheet* shownAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<AlertSheet*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

} // namespace

// OK with a rectangle of which too little lies on the display to record
// (one point of it, here) says so on the overlay, which stays for another
// choice (it lies above every window, so it says it itself).
TEST_F(RegionOverlayDesktop, OkWithNothingOnTheDisplayTellsTheUser)
{
    const platform::DisplayDescription first = displayNamed(QStringLiteral("DUMMY0"));
    overlay = openShown(first, QRectF(200, 100, 400, 300), &delegate);
    overlay->regionPanelDidStepperForNewRect(overlay->regionPanelView(), QRectF(-399, 100, 400, 300));
    SelectRegionPanelView* panel = overlay->regionPanelView();
    ASSERT_TRUE(spinUntil([&] { return panel->isVisible(); }));
    spinFor(300);
    const QPoint centre = rootPixel(*overlay, QPointF(first.frame.width() / 2, first.frame.height() / 2));
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    clickOn(*panel->okButton());
    const QString notice = Lang::LangWithKeys(QStringLiteral("Record:NothingToRecord"));
    ASSERT_TRUE(spinUntil([&] { return overlay->backView()->notice() == notice; })) << "OK said nothing";
    spinFor(300);
    // The notice's box in the middle of the display.
    const QImage after = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    int changed = 0;
    for (int dx = -200; dx <= 200; dx += 4)
        for (int dy = -20; dy <= 20; dy += 4)
            if (before.pixel(centre + QPoint(dx, dy)) != after.pixel(centre + QPoint(dx, dy)))
                ++changed;
    EXPECT_GT(changed, 20) << "no notice on the overlay";
    EXPECT_TRUE(delegate.selected.isEmpty());
    EXPECT_EQ(delegate.cancels, 0);
    EXPECT_TRUE(overlay->isVisible());
    // Another choice takes the notice away.
    dragOn(*overlay, {100, 300}, {601, 101});
    EXPECT_TRUE(spinUntil([&] { return overlay->backView()->notice().isEmpty(); }));
}

// OK whose rectangle cannot be remembered (the settings file cannot be
// written) records it all the same and says that it will not be offered again.
TEST_F(RegionOverlayDesktop, ARegionThatCannotBeRememberedIsSaid)
{
    const platform::DisplayDescription first = displayNamed(QStringLiteral("DUMMY0"));
    const QString settings = platform::UserDefaults::standard()->filePath();
    QFile::remove(settings);
    ASSERT_TRUE(QDir().mkpath(settings)) << "a folder where the settings file goes";
    auto manager = std::make_unique<LastSelectRegionManager>();
    delegate.onSelect = [&](FullScreenWindow* window, const QRectF& rect) {
        RegionRecordFlow::rememberRegion(*manager, rect, screenInfoOf(first));
        window->orderOut();
    };
    overlay = openShown(first, QRectF(200, 100, 400, 300), &delegate);
    clickOn(*overlay->regionPanelView()->okButton());
    ASSERT_TRUE(spinUntil([&] { return !delegate.selected.isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] { return shownAlert() != nullptr; })) << "the failed save was not said";
    EXPECT_EQ(shownAlert()->informativeText(), Lang::LangWithKeys(QStringLiteral("Record:RegionsNotSaved")));
    shownAlert()->buttons().first()->click();
    EXPECT_TRUE(spinUntil([&] { return shownAlert() == nullptr; }));
    QDir(settings).removeRecursively();
}

// The place shown counts from the display's top-left corner, as every Linux
// tool does: a box whose top is 40 points below the display's top reads
// "x:40" in the size list; the size bubble stays on the display at its
// top-right corner.
TEST_F(RegionOverlayDesktop, CoordinatesCountFromTheTopLeftAndTheBubbleStaysOnScreen)
{
    const platform::DisplayDescription second = displayNamed(QStringLiteral("DUMMY1"));
    overlay = openShown(second, QRectF(), &delegate);
    const double top = second.frame.height();
    dragOn(*overlay, {20, top - 40}, {420, top - 240});
    ASSERT_TRUE(spinUntil([&] { return overlay->isRegionLocked(); })) << "the drag did not arrive";
    EXPECT_EQ(overlay->selection(), QRectF(20, top - 240, 400, 200));
    SelectRegionPanelView* panel = overlay->regionPanelView();
    EXPECT_EQ(panel->sizeList()->placeholderText(), QStringLiteral("20:40 400x200"));

    // A narrow box in the top-right corner: the bubble is wholly on the display.
    overlay->regionPanelDidStepperForNewRect(panel, QRectF(second.frame.width() - 60, top - 184, 60, 184));
    spinFor(200);
    RegionSizeView* bubble = overlay->backView()->sizeView();
    ASSERT_TRUE(bubble->isVisible());
    const QRect shown(bubble->mapToGlobal(QPoint(0, 0)), bubble->size());
    EXPECT_TRUE(qtRectOf(second).contains(shown)) << "the bubble is cut off at the display's edge";
    EXPECT_EQ(panel->sizeList()->placeholderText(),
              QStringLiteral("%1:0 60x184").arg(int(second.frame.width()) - 60));
}
