// The recording panel of the real program on the test desktop: a region
// recording chosen from the main window brings the panel around the region
// (its toolbar below it, the boundary just outside the recorded pixels); the
// toolbar's pause and stop buttons and the show-toolbar and stop hot keys
// reach the recording; and the panel goes with every end, also with a
// recording that ends by itself because its display went away.

#include "recording/audio/AudioKextManager.h"
#include "region/RegionRecordPanelGeometry.h"
#include "shared/UserDefaultHelpers.h"
#include "support/DisplayLayoutLock.h"
#include "support/RegionShellDesktop.h"

#include <QPainter>
#include <QWidget>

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
        setGeometry(pixels);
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

// Where the toolbar's buttons are, from its top-left corner.
QPoint toolbarButton(const QRect& toolbar, QRectF RegionRecordPanelGeometry::ToolbarLayout::*button)
{
    return toolbar.topLeft() + (RegionRecordPanelGeometry::baseToolbarLayout().*button).center().toPoint();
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
        if (drag)
            dragOnOverlay(selection.topLeft(), selection.bottomRight());
        clickOk(selection);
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
                    else if (geometry.top() > selection.bottom() && geometry.intersects(display)
                             && geometry.height() == RegionRecordPanelGeometry::baseToolbarLayout().size.height())
                        toolbar = window;
                }
                return !toolbar.isEmpty() && !m_panelWindow.isEmpty();
            },
            10000);
        EXPECT_FALSE(toolbar.isEmpty()) << "no toolbar below the region";
        EXPECT_FALSE(m_panelWindow.isEmpty()) << "no panel window over the display";
        pumpFor(500); // mapped, composited, the boundary drawn
        return toolbar;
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
};

} // namespace

TEST_F(RecordingPanelShell, ARegionRecordingShowsThePanelWhoseButtonsAndHotKeysReachTheRecording)
{
    const QRect second = displayPixels(QStringLiteral("DUMMY1"));
    // Even sizes, so the recorded rectangle is exactly this one.
    const QRect selection(second.x() + 1100, 200, 402, 302);
    Backdrop backdrop(selection.adjusted(-6, -6, 6, 6));
    ASSERT_TRUE(pumpUntil([&] { return backdrop.isVisible(); }, 5000));
    pumpFor(300);

    ShellProgram& program = launch();
    placeMainWindowOn(second);
    QString toolbar = recordRegion(second, selection, true);
    ASSERT_FALSE(toolbar.isEmpty());
    QElapsedTimer wall;
    wall.start();

    // The toolbar 5 pixels below the grown region, right edges aligned; the
    // boundary 2 pixels outside the region, its own pixels untouched.
    const QRect bar = program.windowGeometry(toolbar);
    EXPECT_EQ(bar.top(), selection.bottom() + 1 + 2 + 5);
    EXPECT_EQ(bar.right(), selection.right() + 2);
    const QRect& r = selection;
    const int midX = r.center().x() + 37, midY = r.center().y() + 23;
    for (const QPoint& line : {QPoint(r.left() - 2, midY), QPoint(r.right() + 2, midY), QPoint(midX, r.top() - 2),
                               QPoint(midX, r.bottom() + 2)})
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

// The toolbar's level meter shows the level of what is recorded: the
// microphone alone (the test desktop's "Mic", a sine at half scale), the
// system sound alone (silent here: nothing plays), and the louder of the two
// when both are recorded.
TEST_F(RecordingPanelShell, TheLevelMeterShowsWhatIsRecorded)
{
    const QRect second = displayPixels(QStringLiteral("DUMMY1"));
    const QRect selection(second.x() + 1100, 200, 402, 302);
    struct Case {
        qint64 source;
        bool lit;
    };
    bool first = true;
    for (const Case c : {Case{2, true}, Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE(c.source);
        AppSettings::setSelectedAudioDevice(c.source);
        if (c.source == 3) {
            // Both sound sources need the aggregate device the program made at an earlier run.
            ASSERT_TRUE(AudioKextManager::activateSVAD());
            const auto record = AudioKextManager::createAggregateDevice();
            ASSERT_TRUE(record.has_value());
            ZTUserDefaultSetValue_Object(QVariant(*record), QStringLiteral("OldAggregateSubDeivceUIDs"));
        }
        ShellProgram& program = launch();
        placeMainWindowOn(second);
        // Drawn the first time, offered again afterwards.
        const QString toolbar = recordRegion(second, selection, std::exchange(first, false));
        ASSERT_FALSE(toolbar.isEmpty());
        const QRect bar = program.windowGeometry(toolbar);
        const auto layout = RegionRecordPanelGeometry::toolbarLayoutForAudio(
            RegionRecordPanelGeometry::baseToolbarLayout(), true, c.source);
        // The meter's first segment: green once anything is heard.
        const QPoint firstSegment = bar.topLeft() + QPoint(int(layout.meter.left()) + 2, int(layout.meter.center().y()));
        const auto isGreen = [](const QColor& colour) {
            return colour.green() > 150 && colour.red() < 100 && colour.blue() < 130;
        };
        const bool lit = pumpUntil([&] { return isGreen(rootColour(firstSegment)); }, 4000);
        EXPECT_EQ(lit, c.lit) << "the first segment shows " << rootColour(firstSegment).name().toStdString();
        const qint64 mark = program.logMark();
        program.keys({QStringLiteral("alt+t")});
        EXPECT_TRUE(panelIsGone(toolbar));
        EXPECT_TRUE(program.waitForLog(QStringLiteral("Did Finish Recording"), mark, 20000));
        EXPECT_EQ(quitWithSignal(), 0);
    }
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
