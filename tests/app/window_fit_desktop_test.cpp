// Windows on a display of few points: the real program on the test desktop
// with Qt's scale factor at 2, so that the first display's 1920 x 1080 pixels
// are 960 x 540 points, fewer than the main window is laid out for. It comes
// up whole on that display.
//
// Each test holds the "input", "sound" and "screen" locks (ShellDesktopFixture.h).

#include "support/ShellDesktopFixture.h"

namespace {

using namespace shelltest;

TEST_F(ShellDesktopTest, OnADisplayOfFewPointsTheMainWindowComesUpWholeOnIt)
{
    m_environment.append({QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2")});
    ShellProgram& program = launch();
    const QString main = program.mainWindow();
    ASSERT_FALSE(main.isEmpty());
    // Its client area, in root pixels, inside the first display.
    const QRect window = program.windowGeometry(main);
    const QRect display(0, 0, 1920, 1080);
    EXPECT_TRUE(display.contains(window)) << "the main window lies at " << window.x() << "," << window.y() << " "
                                          << window.width() << "x" << window.height();
    EXPECT_GT(window.height(), 2 * 400) << "shrunk only as far as the display needs";
}

} // namespace
