// The desktop-wide pointer watch and the input region of our windows on the
// test desktop, driven with xdotool: presses, releases and moves reach the
// monitor wherever they land, with the pointer's root position; a window
// takes presses only inside its input region, and the window below gets the
// others.

#include "platform/GlobalPointerMonitor.h"
#include "platform/WindowInputShape.h"

#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace {

// Runs one xdotool process to its end; several of its commands can be chained in one call. False
// covers a program that did not start, one still running after 10 seconds and an exit code other
// than 0.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

using testenv::spinFor;
using testenv::spinUntil;

[[maybe_unused]] QString at(const QPoint& p)
{
    return QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
}

// A window of ours that counts the presses it gets.
class CountingWindow : public QWidget {
public:
    // Without a window manager or a frame, the window sits exactly at the given rectangle, so the
    // tests can work out from screen positions where a click lands in it.
    explicit CountingWindow(const QRect& pixels)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(pixels);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

TEST(GlobalPointerMonitorDesktop, PressesReleasesAndMovesArriveWithThePointersPlace)
{
    // The pointer is shared by the whole display, so tests that move it take turns through this
    // lock.
    testenv::DesktopLock input(QStringLiteral("input"));
    std::vector<platform::GlobalPointerMonitor::Event> events;
    // Bit n of the mask asks for events of type n: the checks below look for type 2 as the left
    // release and type 3 as the right press.
    platform::GlobalPointerMonitor monitor;
    // Left and right presses, left release, moves and drags.
    ASSERT_TRUE(monitor.start((1U << 1) | (1U << 2) | (1U << 3) | (1U << 5) | (1U << 6),
                              [&](const platform::GlobalPointerMonitor::Event& e) { events.push_back(e); }));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("500")}));
    // Lets the events of the first move arrive before the list is emptied, so the list starts with
    // the click.
    spinFor(150);
    events.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("2500"), QStringLiteral("300"),
                         QStringLiteral("click"), QStringLiteral("3")}));
    // The right press is the last event asked for in this sequence, so once it is here the earlier
    // ones are too. The short spin after it gives surplus events a chance to show up in the count.
    ASSERT_TRUE(spinUntil([&] {
        return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.type == 3; }) == 1;
    }));
    spinFor(100);

    // Moves are left out because their number varies from run to run.
    std::vector<platform::GlobalPointerMonitor::Event> buttons;
    for (const auto& e : events)
        if (e.type != platform::GlobalPointerMonitor::MouseMoved)
            buttons.push_back(e);
    // Two clicks give three events, not four: the right button's release is not in the mask.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].type, platform::GlobalPointerMonitor::LeftMouseDown);
    EXPECT_EQ(buttons[0].rootPixel, QPoint(700, 500));
    EXPECT_EQ(buttons[1].type, platform::GlobalPointerMonitor::LeftMouseUp);
    EXPECT_EQ(buttons[2].type, platform::GlobalPointerMonitor::RightMouseDown);
    EXPECT_EQ(buttons[2].rootPixel, QPoint(2500, 300)) << "on the second display too";
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) {
        return e.type == platform::GlobalPointerMonitor::MouseMoved && e.rootPixel == QPoint(2500, 300);
    }));

    // A drag is a move with the left button held; after stop() nothing comes.
    events.clear();
    // The sleeps keep press, move and release apart, so the move clearly falls while the button is
    // down.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("600"),
                         QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                         QStringLiteral("0.15"), QStringLiteral("mousemove"), QStringLiteral("640"),
                         QStringLiteral("620"), QStringLiteral("sleep"), QStringLiteral("0.15"),
                         QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(spinUntil([&] {
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.type == 2; });
    }));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const auto& e) {
        return e.type == platform::GlobalPointerMonitor::LeftMouseDragged;
    }));
    // Stop first, then clear: whatever is in the list afterwards came after the stop.
    monitor.stop();
    events.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    // There is no event to wait for, so a fixed time has to pass before the empty list means
    // anything.
    spinFor(200);
    EXPECT_TRUE(events.empty());
}

TEST(WindowInputShapeDesktop, AWindowTakesPressesOnlyInsideItsInputRegion)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    // Both windows cover the same rectangle, so which of them gets a click depends on their order
    // and the upper one's input region alone.
    CountingWindow below(QRect(300, 300, 400, 300));
    below.show();
    CountingWindow above(QRect(300, 300, 400, 300));
    above.show();
    // The region is set on the native window, which has to exist and be on screen first.
    ASSERT_TRUE(spinUntil([&] { return above.windowHandle() && above.windowHandle()->isExposed(); }));
    above.raise();
    // Only its left half takes the pointer.
    ASSERT_TRUE(platform::WindowInputShape::setInputRegion(above.windowHandle(), QRegion(0, 0, 200, 300)));
    // Read back in the window's own coordinates: x 0 to 199 there is 300 to 499 on the screen.
    const auto rects = platform::WindowInputShape::inputRectangles(above.windowHandle());
    ASSERT_TRUE(rects.has_value());
    EXPECT_EQ(*rects, QList<QRect>{QRect(0, 0, 200, 300)});
    spinFor(100);

    // Screen x 350 is 50 inside the window, within the left 200 pixels, so the upper window takes
    // it.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("350"), QStringLiteral("400"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(spinUntil([&] { return above.presses == 1; }));
    EXPECT_EQ(below.presses, 0);
    // Screen x 600 is 300 inside the window, past the region's edge at 200, so the press goes to
    // the window below.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("400"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(spinUntil([&] { return below.presses == 1; }));
    EXPECT_EQ(above.presses, 1);

    // No region: everything passes; reset: the whole window takes it again.
    ASSERT_TRUE(platform::WindowInputShape::setInputRegion(above.windowHandle(), QRegion()));
    // The same spot the upper window took before; now it has to fall through.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("350"), QStringLiteral("400"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(spinUntil([&] { return below.presses == 2; }));
    ASSERT_TRUE(platform::WindowInputShape::resetInputRegion(above.windowHandle()));
    // This spot was outside the earlier region, so a press here shows that the reset gave back the
    // whole window and not just its left half.
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("400"),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(spinUntil([&] { return above.presses == 2; }));
    EXPECT_EQ(below.presses, 2);
}
