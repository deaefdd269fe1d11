// The text window on a real desktop: it opens where the pointer is, takes
// the keyboard, grows downwards as lines are typed (Shift+Return) and is
// committed by Return.

#include "annotation/ZTGraffitManager.h"
#include "annotation/ZTTextWindow.h"
#include "platform/Displays.h"

#include "support/DesktopLock.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>

namespace {

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

} // namespace

TEST(AnnotationTextDesktop, TheWindowOpensAtThePointerTakesTheKeyboardAndReturnCommitsIt)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    const platform::CoordinateSpace space = platform::Displays::currentCoordinateSpace();
    ASSERT_FALSE(space.primaryPixels.isEmpty());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("300")}));
    // Qt's pointer position is in points (fewer than pixels on a scaled desktop).
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == space.logicalPointFromPixelPoint(QPointF(400, 300)).toPoint(); }));

    ZTGraffitManager manager;
    manager.updateGraffitID(QStringLiteral("text"));
    manager.setRegionRect(space.specRectFromPixelRect(QRectF(space.primaryPixels)));
    manager.setCurFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    GraffitMouseEvent press;
    manager.mouseDown(press);
    ZTTextWindow* window = manager.focus();
    ASSERT_NE(window, nullptr);

    // Left edge at the pointer, centred on it, in screen points and on the desktop.
    const QPointF pointer = space.specPointFromPixelPoint(QPointF(400, 300));
    const QRectF frame = window->frame();
    EXPECT_EQ(frame.x(), pointer.x());
    EXPECT_DOUBLE_EQ(frame.y() + frame.height() / 2, pointer.y());
    ASSERT_TRUE(waitFor([&] { return window->isVisible() && window->isActiveWindow(); }));
    // Qt learns where the window manager put it a moment after it shows (it
    // may read 0,0 before).
    const QRect placed = space.logicalRectFromSpecRect(frame).toRect();
    EXPECT_TRUE(waitFor([&] { return window->geometry() == placed; }))
        << window->geometry().x() << "," << window->geometry().y() << " instead of " << placed.x() << "," << placed.y();

    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("abc")}));
    ASSERT_TRUE(waitFor([&] { return window->text() == QStringLiteral("abc"); })) << window->text().toStdString();
    const QRect oneLine = window->geometry();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("shift+Return")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("de")}));
    ASSERT_TRUE(waitFor([&] { return window->text() == QStringLiteral("abc\nde"); })) << window->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return window->geometry().height() > oneLine.height(); }));
    EXPECT_EQ(window->geometry().top(), oneLine.top());

    // Return commits the two lines; the window goes.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([&] { return manager.focus() == nullptr; }));
    ASSERT_EQ(manager.entityCount(), 1);
    EXPECT_EQ(manager.EditorRequest_getAllGraffitRect().value(0).toMap().value("EntityText").toString(),
              QStringLiteral("abc\nde"));
}
