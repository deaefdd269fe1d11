// The recording panel of the real program on the test desktop: a region
// recording chosen from the main window brings the panel around the region
// (its toolbar below it, the boundary just outside the recorded pixels); the
// toolbar's pause and stop buttons and the show-toolbar and stop hot keys
// reach the recording; and the panel goes with every end, also with a
// recording that ends by itself because its display went away; over a region
// low on the display nothing the panel opens is in the video. Places are
// in points, so the test holds on a scaled desktop too.

#include "annotation/RealtimeEditorBackView.h"
#include "annotation/ScreenShotToolbarItem.h"
#include "annotation/ZTScreenShotGraffitToolbar.h"
#include "region/RegionRecordPanelGeometry.h"
#include "support/DisplayLayoutLock.h"
#include "support/RegionShellDesktop.h"

#include <QComboBox>
#include <QPainter>
#include <QWidget>

#include <set>

namespace {

using namespace shelltest;

const QColor kBackdrop(40, 70, 110);

// Under the region and the boundary, exactly there (not managed), in one colour.
class Backdrop : public QWidget {
public:
    explicit Backdrop(const QRect& pixels)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(qtRectOfPixels(pixels));
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackdrop); }
};

bool near(const QColor& a, const QColor& b, int tolerance = 16)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Device pixels per point of the display the tests record on.
double scale()
{
    return displayScale(QStringLiteral("DUMMY1"));
}

int px(double points)
{
    return static_cast<int>(std::lround(points * scale()));
}

// Where the toolbar's buttons are, from its top-left corner.
QPoint toolbarButton(const QRect& toolbar, QRectF RegionRecordPanelGeometry::ToolbarLayout::*button)
{
    const QPointF centre = (RegionRecordPanelGeometry::baseToolbarLayout().*button).center();
    return toolbar.topLeft() + QPoint(px(centre.x()), px(centre.y()));
}

// Where a tool of the annotation palette is on the toolbar with the editor
// open (root pixels): the editor's box as the toolbar places it (bottom left,
// from the toolbar's bottom edge), the palette in it as the box lays it out.
QPoint paletteTool(const QRect& toolbar, ScreenShotToolbarItem* (ZTScreenShotGraffitToolbar::*tool)() const)
{
    // The layout is in points; the toolbar on screen in root pixels.
    const double s = scale();
    const QRectF frame = RegionRecordPanelGeometry::editorBackViewFrame(toolbar.width() / s);
    RealtimeEditorBackView box;
    box.resize(frame.size().toSize());
    box.initEditorToolbar();
    const ScreenShotToolbarItem* item = (box.palette()->*tool)();
    const QPointF inBox = item->mapTo(&box, item->rect().center());
    const QPointF boxOrigin(frame.x(), toolbar.height() / s - frame.y() - frame.height());
    return toolbar.topLeft() + QPoint(px(boxOrigin.x() + inBox.x()), px(boxOrigin.y() + inBox.y()));
}

// Where the style bar's font size list is on the toolbar with the editor
// open and the text tool chosen (root pixels), as paletteTool finds a tool.
QPoint fontSizeList(const QRect& toolbar)
{
    const double s = scale();
    const QRectF frame = RegionRecordPanelGeometry::editorBackViewFrame(toolbar.width() / s);
    RealtimeEditorBackView box;
    box.resize(frame.size().toSize());
    box.initEditorToolbar();
    box.palette()->actionForChangeTool(box.palette()->fontItem());
    const QWidget* bar = box.styleBarView();
    const QComboBox* list = bar ? bar->findChild<QComboBox*>(QStringLiteral("fontSizePopUp")) : nullptr;
    if (!list) {
        ADD_FAILURE() << "no font size list in the style bar";
        return toolbar.center();
    }
    const QPointF inBox = list->mapTo(&box, QRectF(list->rect()).center());
    const QPointF boxOrigin(frame.x(), toolbar.height() / s - frame.y() - frame.height());
    return toolbar.topLeft() + QPoint(px(boxOrigin.x() + inBox.x()), px(boxOrigin.y() + inBox.y()));
}

// A tool of the palette shows itself chosen (its picture in the selection blue).
bool showsChosen(const QPoint& tool)
{
    QPoint origin;
    const QImage picture = testenv::rootPicture(tool, &origin);
    const int reach = px(13);
    int blue = 0;
    for (int y = -reach; y <= reach; ++y)
        for (int x = -reach; x <= reach; ++x) {
            const QColor c = picture.pixelColor(tool + QPoint(x, y) - origin);
            blue += std::abs(c.red() - 0x2f) < 40 && std::abs(c.green() - 0x6f) < 40 && std::abs(c.blue() - 0xed) < 40;
        }
    return blue >= 5;
}

bool isInk(const QColor& c)
{
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

bool isInk(const std::vector<int>& rgb)
{
    return rgb.size() == 3 && isInk(QColor(rgb[0], rgb[1], rgb[2]));
}

// The runs of rows that hold ink in a rectangle, one per line of text; a
// run may miss a row or two (the video's compression blurs thin strokes).
template <class InkAt>
int inkedLines(const QRect& area, InkAt inkAt)
{
    constexpr int kGapInLine = 2;
    int lines = 0;
    int blankRows = kGapInLine + 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool inked = false;
        for (int x = area.left(); x <= area.right() && !inked; ++x)
            inked = inkAt(x, y);
        if (inked && blankRows > kGapInLine)
            ++lines;
        blankRows = inked ? 0 : blankRows + 1;
    }
    return lines;
}

class RecordingPanelShell : public RegionShellDesktopTest {
protected:
    void SetUp() override
    {
        RegionShellDesktopTest::SetUp();
        AppSettings::setBoolShowCountdonwBeforeRecording(false);
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        AppSettings::setSelectedAudioDevice(0);
        provideVirtualDevice();
    }

    // A region of the display recorded from the main window's record menu:
    // the drag of `selection` (root pixels, even sizes) on the overlay, or
    // the rectangle it offers again, and OK. The panel's toolbar once the
    // recording runs; the panel window is the one covering the display.
    QString recordRegion(const QRect& display, const QRect& selection, bool drag)
    {
        const qint64 mark = m_program->logMark();
        const QString overlay = startRegionRecording(display);
        EXPECT_FALSE(overlay.isEmpty()) << "no overlay";
        if (overlay.isEmpty())
            return {};
        // One point short of even on both sides: the overlay makes them even.
        if (drag)
            dragOnOverlay(selection.topLeft(), selection.topLeft() + QPoint(selection.width() - px(1), selection.height() - px(1)));
        clickOk(selection, scale());
        EXPECT_TRUE(overlayIsGone(overlay)) << "OK did not end the overlay";
        EXPECT_TRUE(m_program->waitForLog(QStringLiteral("Will start record"), mark, 20000));
        QString toolbar;
        pumpUntil(
            [&] {
                m_panelWindow.clear();
                for (const QString& window : m_program->visibleWindows()) {
                    const QRect geometry = m_program->windowGeometry(window);
                    if (geometry == display)
                        m_panelWindow = window;
                    else if ((geometry.top() > selection.bottom() || geometry.bottom() < selection.top())
                             && geometry.intersects(display)
                             && geometry.height() == px(RegionRecordPanelGeometry::baseToolbarLayout().size.height()))
                        toolbar = window;
                }
                return !toolbar.isEmpty() && !m_panelWindow.isEmpty();
            },
            10000);
        EXPECT_FALSE(toolbar.isEmpty()) << "no toolbar below or above the region";
        EXPECT_FALSE(m_panelWindow.isEmpty()) << "no panel window over the display";
        pumpFor(500); // mapped, composited, the boundary drawn
        return toolbar;
    }

    // A region of the second display recorded by the program launched with
    // its main window there, over a backdrop just larger than the selection
    // (root pixels, even sizes): the panel's toolbar.
    QString recordOverABackdrop(const QRect& selection)
    {
        const QRect second = displayPixels(QStringLiteral("DUMMY1"));
        m_backdrop = std::make_unique<Backdrop>(selection.adjusted(-px(6), -px(6), px(6), px(6)));
        EXPECT_TRUE(pumpUntil([&] { return m_backdrop->isVisible(); }, 5000));
        pumpFor(300);
        launch();
        placeMainWindowOn(second);
        return recordRegion(second, selection, true);
    }

    // Neither of the panel's windows is on screen any more.
    bool panelIsGone(const QString& toolbar)
    {
        return waitUntil(
            [&] {
                const QStringList shown = m_program->visibleWindows();
                return !shown.contains(toolbar) && !shown.contains(m_panelWindow);
            },
            5000);
    }

    QString m_panelWindow;
    std::unique_ptr<Backdrop> m_backdrop;
};

} // namespace

TEST_F(RecordingPanelShell, ARegionRecordingShowsThePanelWhoseButtonsAndHotKeysReachTheRecording)
{
    const QRect second = displayPixels(QStringLiteral("DUMMY1"));
    // Even sizes, so the recorded rectangle is exactly this one: 402 by 302
    // points, in the display's device pixels.
    const QRect selection(second.x() + px(550), px(100), px(402), px(302));
    QString toolbar = recordOverABackdrop(selection);
    ASSERT_FALSE(toolbar.isEmpty());
    ShellProgram& program = *m_program;
    QElapsedTimer wall;
    wall.start();

    // The toolbar 5 points below the grown region, right edges aligned; the
    // boundary 2 points outside the region, its own pixels untouched.
    const QRect bar = program.windowGeometry(toolbar);
    EXPECT_EQ(bar.top(), selection.bottom() + 1 + px(2 + 5));
    EXPECT_EQ(bar.right(), selection.right() + px(2));
    const QRect& r = selection;
    const int midX = r.center().x() + px(37), midY = r.center().y() + px(23);
    for (const QPoint& line : {QPoint(r.left() - px(2), midY), QPoint(r.right() + px(2), midY),
                               QPoint(midX, r.top() - px(2)), QPoint(midX, r.bottom() + px(2))})
        EXPECT_FALSE(near(rootColour(line), kBackdrop)) << "no boundary at " << line.x() << "," << line.y();
    for (const QPoint& inside :
         {QPoint(r.left(), midY), QPoint(r.right(), midY), QPoint(midX, r.top()), QPoint(midX, r.bottom())})
        EXPECT_TRUE(near(rootColour(inside), kBackdrop))
            << "covered region pixel at " << inside.x() << "," << inside.y();

    // Its pause button pauses and resumes the recording; its stop button ends it.
    qint64 mark = program.logMark();
    pumpFor(1000);
    clickAt(toolbarButton(bar, &RegionRecordPanelGeometry::ToolbarLayout::pause));
    QElapsedTimer paused;
    paused.start();
    EXPECT_TRUE(program.waitForLog(QStringLiteral("pause record"), mark, 5000));
    pumpFor(2500);
    clickAt(toolbarButton(bar, &RegionRecordPanelGeometry::ToolbarLayout::pause));
    const double pauseSeconds = paused.elapsed() / 1000.0;
    EXPECT_TRUE(program.waitForLog(QStringLiteral("resume record"), mark, 5000));
    pumpFor(1500);
    clickAt(toolbarButton(bar, &RegionRecordPanelGeometry::ToolbarLayout::stop));
    const double wallSeconds = wall.elapsed() / 1000.0;
    QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(panelIsGone(toolbar)) << "the stop button left the panel";
    expectPlayableRecording(listed.first(), 1.0, 10.0);
    const mediaprobe::ProbeResult probe = mediaprobe::probe(listed.first().path);
    EXPECT_NEAR(probe.duration, wallSeconds - pauseSeconds, 1.0)
        << "recorded " << wallSeconds << " s with a pause of " << pauseSeconds << " s";
    const auto video = probe.streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(QSize(video.first().width, video.first().height), selection.size());

    // Again, the offered rectangle: the show-toolbar hot key hides the
    // toolbar and shows it again; the stop hot key ends the recording and the panel.
    ASSERT_TRUE(waitUntil([&] { return !program.mainWindow().isEmpty(); }, 5000));
    placeMainWindowOn(second);
    toolbar = recordRegion(second, selection, false);
    ASSERT_FALSE(toolbar.isEmpty());
    program.keys({QStringLiteral("alt+e")});
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(toolbar); }, 5000)) << "not hidden";
    EXPECT_TRUE(program.visibleWindows().contains(m_panelWindow)) << "the boundary stays";
    program.keys({QStringLiteral("alt+e")});
    EXPECT_TRUE(waitUntil([&] { return program.visibleWindows().contains(toolbar); }, 5000)) << "not shown again";
    pumpFor(500);
    program.keys({QStringLiteral("alt+t")});
    EXPECT_TRUE(panelIsGone(toolbar)) << "the stop hot key left the panel";
    listed = waitForRecordings(2);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(RecordingPanelShell, EveryStrokeFromTheFirstAndTextEndedWithReturnReachTheVideo)
{
    const QRect selection(displayPixels(QStringLiteral("DUMMY1")).x() + px(550), px(100), px(402), px(302));
    const QString toolbar = recordOverABackdrop(selection);
    ASSERT_FALSE(toolbar.isEmpty());
    ShellProgram& program = *m_program;
    QRect bar = program.windowGeometry(toolbar);
    clickAt(toolbarButton(bar, &RegionRecordPanelGeometry::ToolbarLayout::editor));
    const int openHeight = bar.height() + px(RegionRecordPanelGeometry::kEditorGrowth);
    ASSERT_TRUE(waitUntil([&] { return program.windowGeometry(toolbar).height() == openHeight; }, 5000));
    bar = program.windowGeometry(toolbar);
    // The palette comes a step after the box, with the rectangle chosen.
    ASSERT_TRUE(pumpUntil([&] { return showsChosen(paletteTool(bar, &ZTScreenShotGraffitToolbar::squareItem)); }, 5000));

    // The ellipse, chosen; the user rests on the toolbar a moment, then draws
    // at once: the first stroke is drawn.
    const QPoint ellipseTool = paletteTool(bar, &ZTScreenShotGraffitToolbar::circleItem);
    clickAt(ellipseTool);
    ASSERT_TRUE(pumpUntil([&] { return showsChosen(ellipseTool); }, 5000));
    pumpFor(500);
    const QPoint a = selection.topLeft() + QPoint(px(60), px(40));
    const QPoint b = selection.topLeft() + QPoint(px(300), px(160));
    QStringList stroke = moveTo(a);
    stroke << QStringLiteral("mousedown") << QStringLiteral("1");
    for (int i = 1; i <= 6; ++i)
        stroke << QStringLiteral("sleep") << QStringLiteral("0.05") << moveTo(a + (b - a) * i / 6);
    stroke << QStringLiteral("mouseup") << QStringLiteral("1");
    xdotool(stroke);
    const QPoint ellipseBottom((a.x() + b.x()) / 2, b.y());
    EXPECT_TRUE(pumpUntil([&] { return isInk(rootColour(ellipseBottom)); }, 5000)) << "the first stroke is lost";
    EXPECT_FALSE(isInk(rootColour(b))) << "an ellipse, no rectangle";

    // Text: Shift+Return starts a second line, Return ends the typing.
    const QPoint textTool = paletteTool(bar, &ZTScreenShotGraffitToolbar::fontItem);
    clickAt(textTool);
    ASSERT_TRUE(pumpUntil([&] { return showsChosen(textTool); }, 5000));
    const QStringList before = program.visibleWindows();
    const QPoint c = selection.topLeft() + QPoint(px(80), px(220));
    clickAt(c);
    // The text window is smaller than a dialog: any new window of the program.
    QString textWindow;
    waitUntil(
        [&] {
            for (const QString& window : program.visibleWindows())
                if (!before.contains(window))
                    textWindow = window;
            return !textWindow.isEmpty();
        },
        5000);
    ASSERT_FALSE(textWindow.isEmpty()) << "no text window";
    ASSERT_TRUE(waitUntil([&] { return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == textWindow; },
                          5000))
        << "the text window has no keyboard";
    program.type(QStringLiteral("Ab"));
    program.keys({QStringLiteral("shift+Return")});
    program.type(QStringLiteral("Cd"));
    program.keys({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(textWindow); }, 5000))
        << "Return did not end the typing";
    const QRect textArea(c.x(), c.y() - px(20), px(60), px(70));
    pumpFor(300);
    QPoint screenOrigin;
    const QImage screen = testenv::rootPicture(c, &screenOrigin);
    EXPECT_EQ(inkedLines(textArea, [&](int x, int y) { return isInk(screen.pixelColor(QPoint(x, y) - screenOrigin)); }), 2)
        << "two lines of text";
    pumpFor(1000);
    program.keys({QStringLiteral("alt+t")});
    const QList<StoredEntry> listed = waitForRecordings(1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(quitWithSignal(), 0);

    // In the video: the ellipse from its first stroke, the text's two lines.
    const QList<mediaprobe::Picture> pictures = mediaprobe::decodePictures(listed.first().path, 5, px(402), px(302));
    ASSERT_GT(pictures.size(), 3);
    const mediaprobe::Picture& last = pictures.last();
    const QPoint inVideo = ellipseBottom - selection.topLeft();
    EXPECT_TRUE(isInk(last.pixel(inVideo.x(), inVideo.y()))) << "the ellipse is in the video";
    EXPECT_EQ(inkedLines(textArea.translated(-selection.topLeft()), [&](int x, int y) { return isInk(last.pixel(x, y)); }),
              2)
        << "the text is in the video";
}

// Over a region low on the display the toolbar sits above it, and so does
// all it opens: the annotation palette and style bar grow upwards, the font
// size list opens off the region. No frame of the video shows any of it.
TEST_F(RecordingPanelShell, NothingThePanelOpensOverARegionLowOnTheDisplayIsInTheVideo)
{
    const QRect second = displayPixels(QStringLiteral("DUMMY1"));
    // Too little room below for the toolbar, room for the size panel's OK.
    const int bottom = second.y() + second.height() - px(78);
    const QRect selection(second.x() + px(500), bottom - px(202), px(402), px(202));
    const QString toolbar = recordOverABackdrop(selection);
    ASSERT_FALSE(toolbar.isEmpty());
    ShellProgram& program = *m_program;
    QRect bar = program.windowGeometry(toolbar);
    EXPECT_LT(bar.bottom(), selection.top()) << "the toolbar above the region";

    clickAt(toolbarButton(bar, &RegionRecordPanelGeometry::ToolbarLayout::editor));
    const int openHeight = bar.height() + px(RegionRecordPanelGeometry::kEditorGrowth);
    ASSERT_TRUE(waitUntil([&] { return program.windowGeometry(toolbar).height() == openHeight; }, 5000));
    pumpFor(300);
    bar = program.windowGeometry(toolbar);
    EXPECT_LT(bar.bottom(), selection.top()) << "the editor's room opened over the region";
    ASSERT_TRUE(pumpUntil([&] { return showsChosen(paletteTool(bar, &ZTScreenShotGraffitToolbar::squareItem)); }, 5000));
    const QPoint textTool = paletteTool(bar, &ZTScreenShotGraffitToolbar::fontItem);
    clickAt(textTool);
    ASSERT_TRUE(pumpUntil([&] { return showsChosen(textTool); }, 5000));
    pumpFor(300);

    // The font size list, open for a while, then closed.
    const QStringList before = program.visibleWindows();
    clickAt(fontSizeList(bar));
    QString list;
    waitUntil(
        [&] {
            for (const QString& window : program.visibleWindows())
                if (!before.contains(window))
                    list = window;
            return !list.isEmpty();
        },
        5000);
    ASSERT_FALSE(list.isEmpty()) << "the font size list did not open";
    pumpFor(300);
    const QRect listed = program.windowGeometry(list);
    EXPECT_FALSE(listed.intersects(selection))
        << "the list at " << listed.x() << "," << listed.y() << " " << listed.width() << "x" << listed.height();
    pumpFor(1000);
    program.keys({QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(list); }, 5000)) << "the list stays";
    pumpFor(500);
    program.keys({QStringLiteral("alt+t")});
    const QList<StoredEntry> recordings = waitForRecordings(1);
    ASSERT_EQ(recordings.size(), 1);
    EXPECT_EQ(quitWithSignal(), 0);

    // Every frame shows the backdrop alone.
    const QList<mediaprobe::Picture> pictures = mediaprobe::decodePictures(recordings.first().path, 30,
                                                                           selection.width(), selection.height());
    ASSERT_GT(pictures.size(), 30);
    int framesWithMore = 0;
    for (const mediaprobe::Picture& picture : pictures) {
        int other = 0;
        for (int y = 0; y < picture.height; y += 2)
            for (int x = 0; x < picture.width; x += 2) {
                const std::vector<int> p = picture.pixel(x, y);
                other += !near(QColor(p[0], p[1], p[2]), kBackdrop, 40);
            }
        framesWithMore += other > 20;
    }
    EXPECT_EQ(framesWithMore, 0) << "of " << pictures.size() << " frames";
}

namespace {

// Taken before the desktop locks, as every other desktop test takes the
// layout lock first.
struct LayoutChangeLock {
    std::unique_ptr<testenv::DisplayLayoutLock> layout = testenv::DisplayLayoutLock::forChanging();
};

// DUMMY1 off for the life of the object, then back where the test desktop has it.
class SecondDisplayOff {
public:
    SecondDisplayOff() { xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off")}); }
    ~SecondDisplayOff()
    {
        xrandr({QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--mode"),
                QStringLiteral("1920x1080"), QStringLiteral("--pos"), QStringLiteral("1920x0")});
        EXPECT_TRUE(waitUntil(
            [] {
                for (const platform::DisplayDescription& d : platform::Displays::activeDisplays())
                    if (d.connector == QLatin1String("DUMMY1"))
                        return d.pixelRect == QRect(1920, 0, 1920, 1080);
                return false;
            },
            10000))
            << "DUMMY1 did not come back";
    }

private:
    static void xrandr(const QStringList& arguments) { run(QStringLiteral("xrandr"), arguments); }
};

// Changes the monitor layout: holds the layout lock exclusively.
class DisplayChangeRecordingPanelShell : private LayoutChangeLock, public RecordingPanelShell {};

} // namespace

TEST_F(DisplayChangeRecordingPanelShell, ARecordingWhoseDisplayGoesAwayTakesThePanelAlong)
{
    const QRect second = displayPixels(QStringLiteral("DUMMY1"));
    const QRect selection(second.x() + 1100, 200, 402, 302);
    ShellProgram& program = launch();
    placeMainWindowOn(second);
    const QString toolbar = recordRegion(second, selection, true);
    ASSERT_FALSE(toolbar.isEmpty());
    pumpFor(1500);
    {
        SecondDisplayOff off;
        // What was written is kept and listed; the panel goes with the recording.
        const QList<StoredEntry> listed = waitForRecordings(1);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_TRUE(panelIsGone(toolbar)) << "the panel outlived its recording";
        expectPlayableRecording(listed.first(), 0.5, 5.0);
    }
    EXPECT_EQ(quitWithSignal(), 0);
}
