// A region recording through the real program on the test desktop (DUMMY0
// at 0,0 and DUMMY1 at 1920,0): the record menu, the ready-to-record sheet,
// the overlay on the display of the main window, a drag and OK, the
// count-down and the stop hot key give a file of the rectangle's even size
// that shows what lay under it; after a relaunch the rectangle is offered
// again on that display and not on the other. On a scaled desktop the drag
// is in points and the file has the display's device pixels.

#include "support/RegionShellDesktop.h"

#include <QPainter>
#include <QProcess>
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
        , m_pixels(pixels)
    {
        setGeometry(qtRectOfPixels(pixels));
        show();
    }

    // The colour at a root pixel inside the window.
    QColor colourAt(const QPoint& root) const
    {
        const QPoint local = root - m_pixels.topLeft();
        const bool left = local.x() < m_pixels.width() / 2;
        if (local.y() < m_pixels.height() / 2)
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

private:
    QRect m_pixels;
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

    // A drag of 351 by 201 points over the picture's middle: made even, the
    // top edge kept, 352 by 202 points.
    const double s = displayScale(QStringLiteral("DUMMY1"));
    const auto px = [s](double points) { return static_cast<int>(std::lround(points * s)); };
    const QSize size(px(352), px(202));
    const QPoint from = QPoint(second.x() + 1400, 400) - QPoint(size.width() / 2, size.height() / 2);
    dragOnOverlay(from, from + QPoint(px(351), px(201)));
    const QRect selection(from, size);
    clickOk(selection, s);
    ASSERT_TRUE(overlayIsGone(overlay)) << "OK did not end the overlay";

    // The count-down, the minimised window, the recording, the stop hot key.
    QList<StoredEntry> listed = stopWithHotKey(mark, 1);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(QFileInfo(listed.first().path).fileName(), QStringLiteral("Screen Capture 1.mp4"));
    expectPlayableRecording(listed.first(), 1.5, 5.0);
    const auto video = mediaprobe::probe(listed.first().path).streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(QSize(video.first().width, video.first().height), selection.size());

    // The first frame is the picture under the rectangle, each quadrant where it was.
    const mediaprobe::Picture frame = mediaprobe::decodePicture(listed.first().path, 0.0, size.width(), size.height());
    ASSERT_FALSE(frame.isNull());
    for (const QPoint& local : {QPoint(px(40), px(30)), QPoint(px(312), px(30)), QPoint(px(40), px(172)),
                                QPoint(px(312), px(172)), QPoint(px(150), px(80)), QPoint(px(200), px(120))}) {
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
    const QPoint inRectangle = selection.topLeft() + QPoint(px(60), px(40));
    const QPoint besideIt = selection.topLeft() + QPoint(-px(50), px(40));
    EXPECT_TRUE(near(rootColour(inRectangle), picture.colourAt(inRectangle), 30)) << "the rectangle is not offered";
    EXPECT_LT(rootColour(besideIt).red(), picture.colourAt(besideIt).red() * 3 / 4) << "outside it is not dimmed";
    clickOk(selection, s);
    ASSERT_TRUE(overlayIsGone(overlay));
    listed = stopWithHotKey(mark, 2);
    ASSERT_EQ(listed.size(), 2);
    const auto again = mediaprobe::probe(listed.first().path).streamsOfType(QStringLiteral("video"));
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(QSize(again.first().width, again.first().height), selection.size());
    EXPECT_EQ(quitWithSignal(), 0);
}

} // namespace

namespace {

// Our windows and others' in the window manager's stacking order, bottom first.
QStringList stackingOrder()
{
    const QString output =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList ids;
    const qsizetype hash = output.indexOf(QLatin1Char('#'));
    for (const QString& id : output.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << QString::number(id.trimmed().toUInt(nullptr, 16));
    return ids;
}

} // namespace

// The start hot key while the main window is minimised and the user works in
// another program that covers the display: the ready-to-record sheet comes
// up above that program, where it can be answered.
TEST_F(RegionRecordingDesktop, TheReadySheetOfAHotKeyStartOverAMinimisedWindowIsOnTop)
{
    ShellProgram& program = launch();
    const QString main = program.mainWindow();
    ASSERT_FALSE(main.isEmpty());
    xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), main});
    ASSERT_TRUE(pumpUntil([&] { return !program.visibleWindows().contains(main); }, 5000));

    QProcess other;
    other.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("ReadySheetCover"),
                                          QStringLiteral("-maximized")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const QString found = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                           QStringLiteral("--name"), QStringLiteral("^ReadySheetCover$")});
    const QString cover = found.split(QLatin1Char('\n')).first().trimmed();
    ASSERT_FALSE(cover.isEmpty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), cover});
    clickAt(QPoint(900, 500));
    pumpFor(300);

    const QStringList before = program.visibleWindows();
    program.keys({QStringLiteral("alt+s")});
    const QString sheet = program.waitForNewWindow(before, 10000);
    ASSERT_FALSE(sheet.isEmpty()) << "no ready-to-record sheet";
    EXPECT_TRUE(pumpUntil(
        [&] {
            const QStringList order = stackingOrder();
            return order.contains(sheet) && order.indexOf(sheet) > order.indexOf(cover);
        },
        3000))
        << "the sheet lies under the other program";
    other.kill();
    other.waitForFinished(5000);
    program.activate(sheet);
    program.keys({QStringLiteral("Escape")});
    EXPECT_EQ(quitWithSignal(), 0);
}
