// The converter opened from the list of recordings, on the test desktop: the
// main window on the second display, one recording selected, the list's
// Convert command; the converter opens on that display, whole and centred,
// with the recording selected, and its Start takes a click at once.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ZTRightMenuTableView.h"
#include "conversion/ConverterViews.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/support/ConversionFixtures.h"
#include "shared/AppSettings.h"
#include "support/DesktopLock.h"
#include "support/TestEnvironment.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    testenv::waitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
}

TEST(ConverterOpeningDesktop, FromTheListItOpensOnTheMainWindowsDisplayReadyToStart)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_GE(screens.size(), 2);
    QScreen* second = screens.at(1);
    const QString folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
    QDir().mkpath(folder);
    AppSettings::setRecordFolderPath(folder);
    AppSettings::setRecordFileCodec(QStringLiteral("MP4"));
    AppSettings::setConvertOutputPath(fixtures::folder(QStringLiteral("opening out")));
    const QString recording = fixtures::make(fixtures::Kind::SmallVideo, QDir(folder).filePath(QStringLiteral("Screen Capture 1.mp4")));

    // Its windows take the keyboard as they open.
    testenv::DesktopLock lock(QStringLiteral("input"));
    MainWindow window;
    window.move(second->availableGeometry().topLeft() + QPoint(300, 200));
    window.show();
    ASSERT_TRUE(testenv::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000));
    ASSERT_TRUE(testenv::waitFor([&] { return window.screen() == second; }, 5000));
    window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(recording), 2.0, false, nullptr);
    ASSERT_TRUE(testenv::waitFor([&] { return window.recordListModel()->rowCount() == 1; }));
    window.recordTable()->selectionModel()->select(window.recordListModel()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.actionForConvert();
    ConverterWindowController* converter = window.converterWindow();
    ASSERT_TRUE(converter);
    ASSERT_TRUE(testenv::waitFor([&] { return !converter->isLoading() && converter->rows().size() == 1; }, 20000));
    ASSERT_TRUE(testenv::waitFor([&] { return converter->windowHandle() && converter->windowHandle()->isExposed(); }, 10000));

    // On the main window's display, whole, centred.
    const QRect area = second->availableGeometry();
    const QRect frame = converter->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " outside " << area.x() << "," << area.y() << " "
                                      << area.width() << "x" << area.height();
    // Within what the window manager's frame may shift it.
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 20);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 20);

    // The recording handed in is selected: Start takes the first click.
    EXPECT_EQ(converter->table()->selectedItems().size(), 1);
    ASSERT_TRUE(converter->startButton()->isEnabled());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(converter->winId())});
    const QPoint start = converter->startButton()->mapToGlobal(converter->startButton()->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    EXPECT_TRUE(testenv::waitFor([&] { return converter->isRunActive(); }, 5000));
    EXPECT_TRUE(testenv::waitFor([&] { return !converter->isRunActive(); }, 60000));
}

} // namespace
