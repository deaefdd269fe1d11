// The converter opened from the list of recordings, on the test desktop: the
// main window on the second display, one recording selected, the list's
// Convert command; the converter opens on that display, whole and centred,
// with the recording selected, and its Start takes a click at once. Files
// handed in while a closed converter still runs are refused with a word;
// what the converter makes enters the list.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ZTRightMenuTableView.h"
#include "conversion/ConverterViews.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/support/ConversionFixtures.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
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
#include <QToolButton>
#include <QWindow>

namespace {

// Runs one xdotool command to its end. A tool that cannot start also leaves the state at
// NotRunning, so the wait ends at once. Neither an exit code nor a timeout is reported from here:
// callers wait for the effect of the click or key instead.
void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    testenv::waitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
}

TEST(ConverterOpeningDesktop, FromTheListItOpensOnTheMainWindowsDisplayReadyToStart)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Guards at(1) below, which needs an index inside the list.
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
    // Declared after the lock, so it is destroyed first: the window is gone before the lock object
    // goes.
    MainWindow window;
    // Global coordinates span all displays, so the offset is added to the second one's corner:
    // with its area starting at (1920, 0), the window goes to (2220, 200).
    window.move(second->availableGeometry().topLeft() + QPoint(300, 200));
    window.show();
    ASSERT_TRUE(testenv::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000));
    // The move takes effect only once the window system has placed the window, so its screen is
    // waited for, not read at once.
    ASSERT_TRUE(testenv::waitFor([&] { return window.screen() == second; }, 5000));
    // No recorder runs: the callback for a finished recording is called directly with the
    // ready-made file.
    window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(recording), 2.0, false, nullptr);
    ASSERT_TRUE(testenv::waitFor([&] { return window.recordListModel()->rowCount() == 1; }));
    window.recordTable()->selectionModel()->select(window.recordListModel()->index(0, 0),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.actionForConvert();
    ConverterWindowController* converter = window.converterWindow();
    ASSERT_TRUE(converter);
    // The row arrives some time after the window is made, so both the end of loading and the count
    // are awaited.
    ASSERT_TRUE(testenv::waitFor([&] { return !converter->isLoading() && converter->rows().size() == 1; }, 20000));
    ASSERT_TRUE(testenv::waitFor([&] { return converter->windowHandle() && converter->windowHandle()->isExposed(); }, 10000));

    // On the main window's display, whole, centred.
    const QRect area = second->availableGeometry();
    // The frame geometry includes the window manager's title bar and borders, so these count
    // towards being whole on the display too.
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
    // With --sync, xdotool returns only once the window is active, so the click below does not
    // race its activation.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(converter->winId())});
    // Qt's global position is passed to xdotool unscaled, which holds while one Qt unit is one
    // screen pixel.
    const QPoint start = converter->startButton()->mapToGlobal(converter->startButton()->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    // The start is awaited before the end: without this, the next wait could pass at once because
    // the run had not begun.
    EXPECT_TRUE(testenv::waitFor([&] { return converter->isRunActive(); }, 5000));
    EXPECT_TRUE(testenv::waitFor([&] { return !converter->isRunActive(); }, 60000));
}

// A main window on the first display with recordings of the record folder
// listed (newest first), as finished recordings are.
class ListedRecordings {
public:
    // Makes the files and reports them in the order of the names, so the last name ends up in row
    // 0. The checks are EXPECT because gtest's ASSERT macros work only in functions returning
    // void, not in constructors.
    explicit ListedRecordings(const QStringList& names)
    {
        const QString folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
        QDir().mkpath(folder);
        AppSettings::setRecordFolderPath(folder);
        AppSettings::setRecordFileCodec(QStringLiteral("MP4"));
        window.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(100, 100));
        window.show();
        EXPECT_TRUE(testenv::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000));
        for (const QString& name : names) {
            paths << fixtures::make(fixtures::Kind::SmallVideo, QDir(folder).filePath(name));
            window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(paths.last()), 2.0, false, nullptr);
        }
        // The count must match exactly, so the list has to be empty beforehand: an entry left from
        // elsewhere would make this fail.
        EXPECT_TRUE(testenv::waitFor([&] { return window.recordListModel()->rowCount() == int(names.size()); }));
    }

    // Selects the entries of these files, as a user's clicks do, and gives the converter the list's Convert opens.
    ConverterWindowController* convert(const QStringList& files)
    {
        // The selection is cleared once and then each match is added with Select; ClearAndSelect
        // would keep only the last match. Files are compared by full path, as paths holds them.
        auto* selection = window.recordTable()->selectionModel();
        selection->clearSelection();
        const auto& entries = window.recordListModel()->entries();
        for (int row = 0; row < int(entries.size()); ++row)
            if (files.contains(entries[std::size_t(row)]->getFileName()))
                selection->select(window.recordListModel()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.actionForConvert();
        // May be the same converter as before, if that one still exists; callers can compare the
        // pointers.
        return window.converterWindow();
    }

    // Full paths in row order, the newest first.
    QStringList listedFiles() const
    {
        QStringList files;
        for (const auto& entry : window.recordListModel()->entries())
            files << entry->getFileName();
        return files;
    }

    MainWindow window;
    // Full paths in the order of the names given, so paths[0] is the oldest recording and stands
    // lowest in the list.
    QStringList paths;
};

void clickOn(QWidget* widget)
{
    // The id is taken from the top-level window: asking a child widget for its winId would turn it
    // into a native window of its own.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(widget->window()->winId())});
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

// The sheet the window shows now, once it shows.
AlertSheet* shownSheet(QWidget* window)
{
    // Stays null when no sheet shows within the 20 seconds, so callers check the pointer.
    AlertSheet* found = nullptr;
    testenv::waitFor([&] {
        for (AlertSheet* sheet : window->findChildren<AlertSheet*>())
            if (sheet->isVisible())
                found = sheet;
        return found != nullptr;
    }, 20000);
    return found;
}

// Clicks Start once the rows are in, and waits for the run's finish alert; its text.
QString startAndWaitForTheFinishAlert(ConverterWindowController* converter, int rows)
{
    EXPECT_TRUE(testenv::waitFor([&] { return !converter->isLoading() && converter->rows().size() == rows; }, 20000));
    EXPECT_TRUE(testenv::waitFor([&] { return converter->windowHandle() && converter->windowHandle()->isExposed(); }, 10000));
    EXPECT_TRUE(converter->startButton()->isEnabled());
    clickOn(converter->startButton());
    EXPECT_TRUE(testenv::waitFor([&] { return converter->isRunActive(); }, 5000));
    EXPECT_TRUE(testenv::waitFor([&] { return !converter->isRunActive(); }, 60000));
    // Looked for only after the run has ended. Without a sheet the text returned is empty, which
    // fails the callers' comparison.
    AlertSheet* alert = shownSheet(converter);
    if (!alert)
        return {};
    const QString heading = alert->messageText();
    // Closes the sheet, so the converter is free for the caller's next step.
    alert->done(0);
    return heading;
}

TEST(ConverterOpeningDesktop, FilesHandedInWhileAClosedConverterStillRunsAreRefusedWithAWord)
{
    AppSettings::setConvertOutputPath(fixtures::folder(QStringLiteral("refused out")));
    fixtures::SlowConverter slow;
    testenv::DesktopLock lock(QStringLiteral("input"));
    ListedRecordings list({QStringLiteral("Screen Capture 1.mp4"), QStringLiteral("Screen Capture 2.mp4")});
    // A QPointer turns null when the window is destroyed, which lets the test tell a hidden
    // converter from a deleted one.
    QPointer<ConverterWindowController> converter = list.convert({list.paths[0]});
    ASSERT_TRUE(converter);
    ASSERT_TRUE(testenv::waitFor([&] { return !converter->isLoading() && converter->rows().size() == 1; }, 20000));
    ASSERT_TRUE(testenv::waitFor([&] { return converter->windowHandle() && converter->windowHandle()->isExposed(); }, 10000));
    // A pid file already there would satisfy the wait below before this run had started its
    // process.
    QFile::remove(slow.pidFile());
    clickOn(converter->startButton());
    ASSERT_GT(slow.waitForPid(), 0);

    // Closed during its run, it goes on hidden; the list's Convert brings it back.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(converter->winId())});
    // The key goes to whichever window is active, hence the activation just before.
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(testenv::waitFor([&] { return converter && !converter->isVisible(); }, 5000));
    // The same object must come back: a second converter beside the running one would fail here.
    ASSERT_EQ(list.convert({list.paths[1]}), converter.data());
    EXPECT_TRUE(converter->isVisible());
    AlertSheet* sheet = shownSheet(converter);
    ASSERT_TRUE(sheet) << "the files were dropped without a word";
    EXPECT_EQ(sheet->informativeText().toStdString(), Lang::LangWithKeys(QStringLiteral("Convert:AddDuringRun")).toStdString());
    EXPECT_EQ(converter->rows().size(), 1) << "the run's rows stay as they were";
    sheet->done(0);

    // The run is slowed, so it is stopped rather than waited out, and the converter is deleted
    // only once no run is active.
    ConverterWindowController::stopEveryRun();
    EXPECT_TRUE(testenv::waitFor([] { return !ConverterWindowController::isAnyRunActive(); }, 30000));
    delete converter.data();
}

TEST(ConverterOpeningDesktop, ConvertedAndJoinedFilesEnterTheList)
{
    const QString out = fixtures::folder(QStringLiteral("listed out"));
    AppSettings::setConvertOutputPath(out);
    // Clears the remembered profile and preset, so the run does not depend on what an earlier one
    // left in the settings.
    AppSettings::setConvertLastProfileName(QString());
    AppSettings::setConvertLastPreset(QVariant());
    testenv::DesktopLock lock(QStringLiteral("input"));
    ListedRecordings list({QStringLiteral("Screen Capture 1.mp4"), QStringLiteral("Screen Capture 2.mp4")});

    // One recording converted: its new file comes to the top of the list, and is stored.
    QPointer<ConverterWindowController> converter = list.convert({list.paths[0]});
    ASSERT_TRUE(converter);
    EXPECT_TRUE(startAndWaitForTheFinishAlert(converter, 1) == QStringLiteral("Conversion finished"));
    const QString converted = QDir(out).filePath(QStringLiteral("Screen Capture 1.mp4"));
    ASSERT_TRUE(QFileInfo::exists(converted));
    // Both lists are joined into one string, so a mismatch prints them whole. The recordings
    // follow newest first: paths[1], then paths[0].
    EXPECT_EQ(list.listedFiles().join(QLatin1Char('|')).toStdString(),
              QStringList({converted, list.paths[1], list.paths[0]}).join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(list.window.recordListModel()->entries().front()->duration(), QStringLiteral("00:00:02"));
    // The stored list is decoded separately, since the model alone would not show that the new
    // entry reached the settings.
    QStringList stored;
    for (const QVariant& entry : AppSettings::getRecordedFilesList())
        stored << RecordedVideoInfo::initWithCoder(entry.toMap())->getFileName();
    EXPECT_TRUE(stored.contains(converted));
    converter->close();
    // With no run active, closing destroys the converter. Waiting for that makes the next Convert
    // open a fresh one, without the old row.
    ASSERT_TRUE(testenv::waitFor([&] { return !converter; }, 5000));

    // Both joined: the joined file is listed, its parts (removed) are not.
    converter = list.convert(list.paths);
    ASSERT_TRUE(converter);
    ASSERT_TRUE(testenv::waitFor([&] { return !converter->isLoading() && converter->rows().size() == 2; }, 20000));
    clickOn(converter->mergeSegment(1));
    // Start must come after the switch has taken effect, or the two files would be converted
    // without being joined.
    ASSERT_TRUE(testenv::waitFor([&] { return converter->isMergeOn(); }, 5000));
    EXPECT_TRUE(startAndWaitForTheFinishAlert(converter, 2) == QStringLiteral("Conversion finished"));
    const QStringList made = QDir(out).entryList(QDir::Files);
    // Two files: the one converted earlier and the joined one. Parts left behind would raise the
    // count.
    ASSERT_EQ(made.size(), 2) << made.join(QLatin1Char('|')).toStdString();
    QString joined;
    for (const QString& name : made)
        if (name.contains(QStringLiteral("-merge")))
            joined = QDir(out).filePath(name);
    ASSERT_FALSE(joined.isEmpty()) << made.join(QLatin1Char('|')).toStdString();
    const QStringList listed = list.listedFiles();
    EXPECT_EQ(listed.value(0).toStdString(), joined.toStdString());
    // Four entries: two recordings, the file converted first and the joined one.
    EXPECT_EQ(listed.size(), 4) << listed.join(QLatin1Char('|')).toStdString();
    // Two recordings of 2 seconds each, joined end to end, give 4.
    EXPECT_EQ(list.window.recordListModel()->entries().front()->duration(), QStringLiteral("00:00:04"));
    delete converter.data();
}

} // namespace
