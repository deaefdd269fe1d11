// Alerts and the recording panel on the test desktop: DUMMY0 (primary) at
// 0,0 and DUMMY1 at 1920,0, both 1920x1080.
#include "shared/controls/ShowUI.h"

#include "shared/ToolScreen.h"
#include "shared/controls/AlertSheet.h"
#include "shared/support/UiDriver.h"
#include "support/DesktopLock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QWidget>
#include <thread>

namespace {

// Returns the first visible alert, or null when there is none, so the tests can poll it both for
// an alert opening and for it going away. A dialog with a parent widget is still a window of its
// own, so a sheet is found among the top-level widgets too.
AlertSheet* openAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<AlertSheet*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// Has just what the panel template uses here: a constructor taking a rectangle and two flags,
// setDelegate() and window(). The arguments are dropped, since only the window's geometry is
// checked.
struct FakePanel {
    FakePanel(const QRectF&, bool, bool) {}
    void setDelegate(void*) {}
    QWidget* window() { return &widget; }
    QWidget widget;
};

} // namespace

TEST(ShowUIDesktop, AlertFromAWorkerIsASheetOnItsWindowAndItsFirstButtonAnswers1000)
{
    testenv::DesktopLock input(QStringLiteral("input"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Recordings"));
    window.resize(640, 420);
    ASSERT_TRUE(uidriver::showAndWait(&window));

    // The join below blocks the GUI thread, so the call must queue the alert and return; waiting
    // for an answer there would deadlock.
    std::thread worker([&window] {
        ShowUI::showErrorMessage(QStringLiteral("Cannot open \"<b>clip</b>.mp4\"."), QStringLiteral("Open failed"), &window);
    });
    worker.join();
    ASSERT_TRUE(uidriver::waitUntil([] { return openAlert() != nullptr; }));
    AlertSheet* alert = openAlert();
    EXPECT_EQ(alert->parentWidget(), &window);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // The characters, not bold text.
    EXPECT_EQ(alert->informativeLabel()->text(), QStringLiteral("Cannot open \"<b>clip</b>.mp4\"."));
    EXPECT_EQ(alert->informativeLabel()->textFormat(), Qt::PlainText);
    // windowHandle() is null until the native window exists, hence the test for it before
    // isExposed().
    ASSERT_TRUE(uidriver::waitUntil([alert] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }));
    uidriver::spin(200);

    // Connected before the click so that finished() cannot be missed; -1 marks "no answer yet", as
    // button answers start at 1000.
    int answer = -1;
    QObject::connect(alert, &QDialog::finished, [&answer](int code) { answer = code; });
    ASSERT_TRUE(uidriver::click(alert->buttons().first()));
    EXPECT_TRUE(uidriver::waitUntil([&answer] { return answer != -1; }));
    EXPECT_EQ(answer, AlertSheet::kFirstButtonReturn);
    EXPECT_TRUE(uidriver::waitUntil([] { return openAlert() == nullptr; }));
}

TEST(ShowUIDesktop, PanelCoversTheFirstDisplayWithoutAStoredOneAndTheStoredOneOtherwise)
{
    // The panel window lies over a whole display.
    testenv::DesktopLock input(QStringLiteral("input"));
    AppSettings::setCurrentScreenInfo(std::nullopt);
    int delegate = 0;
    {
        auto panel = ShowUI::showRegionRecordPanel<FakePanel>(&delegate, QRectF(0, 0, 100, 100), false);
        ASSERT_TRUE(uidriver::waitUntil([&] { return panel->widget.geometry() == QRect(0, 0, 1920, 1080); }))
            << panel->widget.geometry().x() << "," << panel->widget.geometry().width();
    }
    // x = 2500 falls within DUMMY1, which spans 1920 to 3839.
    const auto second = ToolScreen::getScreenInfoWithPoint(QPointF(2500, 500));
    ASSERT_TRUE(second.has_value());
    AppSettings::setCurrentScreenInfo(second);
    // The rectangle passed lies on the first display, yet the window must cover the second: its
    // geometry follows the stored display, not the region.
    auto panel = ShowUI::showRegionRecordPanel<FakePanel>(&delegate, QRectF(0, 0, 100, 100), true);
    EXPECT_TRUE(uidriver::waitUntil([&] { return panel->widget.geometry() == QRect(1920, 0, 1920, 1080); }))
        << panel->widget.geometry().x() << "," << panel->widget.geometry().width();
}
