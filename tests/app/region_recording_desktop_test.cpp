// A region recording through the real program on the test desktop (DUMMY0
// at 0,0 and DUMMY1 at 1920,0): the record menu, the ready-to-record sheet,
// the overlay on the display of the main window, a drag and OK, the
// count-down and the stop hot key give a file of the rectangle's even size
// that shows what lay under it; after a relaunch the rectangle is offered
// again on that display and not on the other.

#include "support/RegionShellDesktop.h"

#include <QPainter>
#include <QWidget>

namespace {

using namespace shelltest;

// A known picture: four flat quadrants, in a window of the test's own that
// the window manager leaves alone, so it lies exactly where it is put.
class QuadrantWindow : public QWidget {
public:
    static inline const QColor kTopLeft{230, 30, 30};
    static inline const QColor kTopRight{30, 200, 60};
    static inline const QColor kBottomLeft{30, 60, 230};
    static inline const QColor kBottomRight{240, 220, 30};

    explicit QuadrantWindow(const QRect& pixels)
        : QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint)
    {
        setGeometry(pixels);
        show();
    }

    // The colour at a root pixel inside the window.
    QColor colourAt(const QPoint& root) const
    {
        const QPoint local = root - geometry().topLeft();
        const bool left = local.x() < width() / 2;
        if (local.y() < height() / 2)
            return left ? kTopLeft : kTopRight;
        return left ? kBottomLeft : kBottomRight;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width() / 2;
        const int h = height() / 2;
        painter.fillRect(0, 0, w, h, kTopLeft);
        painter.fillRect(w, 0, width() - w, h, kTopRight);
        painter.fillRect(0, h, w, height() - h, kBottomLeft);
        painter.fillRect(w, h, width() - w, height() - h, kBottomRight);
    }
};

::testing::AssertionResult near(const QColor& seen, const QColor& expected, int tolerance = 40)
{
    if (std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance
        && std::abs(seen.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw " << seen.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

class RegionRecordingDesktop : public RegionShellDesktopTest {
protected:
    // Stops the recording with the stop hot key once it has run a while; the listed files.
    QList<StoredEntry> stopWithHotKey(qint64 mark, int count)
    {
        EXPECT_TRUE(m_program->waitForRecordingToRun(mark));
        pumpFor(1500);
        m_program->keys({QStringLiteral("alt+t")});
        return waitForRecordings(count);
    }
};

TEST_F(RegionRecordingDesktop, ARegionOfTheSecondDisplayIsRecordedAndOfferedThereAgainAfterARelaunch)
{
    provideVirtualDevice();
    const QRect first = displayPixels(QStringLiteral("DUMMY0"));
    const QRect second = displayPixels(QStringLiteral("DUMMY1"));
    ASSERT_EQ(second.topLeft(), QPoint(first.width(), 0));
    QuadrantWindow picture(QRect(second.x() + 1000, 100, 800, 600));
    ASSERT_TRUE(pumpUntil([&] { return picture.isVisible(); }, 5000));
    pumpFor(300);

    ShellProgram* program = &launch();
    placeMainWindowOn(second);
    qint64 mark = program->logMark();
    QString overlay = startRegionRecording(second);
    ASSERT_FALSE(overlay.isEmpty()) << "no overlay over the second display";

    // A drag of 401 by 301 pixels over the picture's middle: made even, the top edge kept.
    const QPoint from(second.x() + 1100, 200);
    const QPoint to = from + QPoint(401, 301);
    dragOnOverlay(from, to);
    const QRect selection(from, QSize(402, 302));
    clickOk(selection);
    ASSERT_TRUE(overlayIsGone(overlay)) << "OK did not end the overlay";

    // The count-down, the minimised window, the recording, the stop hot key.
    QList<StoredEntry> listed = stopWithHotKey(mark, 1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(QFileInfo(listed.first().path).fileName(), QStringLiteral("Screen Capture 0.mp4"));
    expectPlayableRecording(listed.first(), 1.5, 5.0);
    const auto video = mediaprobe::probe(listed.first().path).streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(QSize(video.first().width, video.first().height), selection.size());

    // The first frame is the picture under the rectangle, each quadrant where it was.
    const mediaprobe::Picture frame = mediaprobe::decodePicture(listed.first().path, 0.0, 402, 302);
    ASSERT_FALSE(frame.isNull());
    for (const QPoint& local : {QPoint(60, 40), QPoint(340, 40), QPoint(60, 260), QPoint(340, 260), QPoint(150, 150),
                                QPoint(250, 250)}) {
        const std::vector<int> seen = frame.pixel(local.x(), local.y());
        EXPECT_TRUE(near(QColor(seen[0], seen[1], seen[2]), picture.colourAt(selection.topLeft() + local)))
            << "at " << local.x() << "," << local.y();
    }
    EXPECT_EQ(quitWithSignal(), 0);

    // Relaunched (without the count-down this time): on the first display
    // nothing is offered, the display is dimmed where the rectangle was.
    AppSettings::setBoolShowCountdonwBeforeRecording(false);
    QuadrantWindow firstPicture(QRect(first.x() + 1000, 100, 800, 600));
    pumpFor(300);
    program = &launch();
    placeMainWindowOn(first);
    const QPoint inside(first.x() + 1250, 300);
    const QColor undimmed = rootColour(inside);
    overlay = startRegionRecording(first);
    ASSERT_FALSE(overlay.isEmpty()) << "no overlay over the first display";
    const QColor shown = rootColour(inside);
    EXPECT_LT(shown.red(), undimmed.red() * 3 / 4) << "a selection was offered on the first display";
    m_program->keys({QStringLiteral("Escape")}); // the overlay holds the keyboard
    ASSERT_TRUE(overlayIsGone(overlay)) << "Escape did not cancel";
    EXPECT_TRUE(pumpUntil([&] { return !m_program->mainWindow().isEmpty(); }, 5000));

    // On the second display the rectangle is there, clear in the dimmed
    // display, and OK records it again.
    placeMainWindowOn(second);
    mark = program->logMark();
    overlay = startRegionRecording(second);
    ASSERT_FALSE(overlay.isEmpty());
    const QPoint inRectangle = selection.topLeft() + QPoint(60, 40);
    const QPoint besideIt = selection.topLeft() + QPoint(-50, 40);
    EXPECT_TRUE(near(rootColour(inRectangle), picture.colourAt(inRectangle), 30)) << "the rectangle is not offered";
    EXPECT_LT(rootColour(besideIt).red(), picture.colourAt(besideIt).red() * 3 / 4) << "outside it is not dimmed";
    clickOk(selection);
    ASSERT_TRUE(overlayIsGone(overlay));
    listed = stopWithHotKey(mark, 2);
    ASSERT_EQ(listed.size(), 2);
    const auto again = mediaprobe::probe(listed.first().path).streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(QSize(again.first().width, again.first().height), selection.size());
    EXPECT_EQ(quitWithSignal(), 0);
}

} // namespace
