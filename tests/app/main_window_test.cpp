// The main window without a desktop: loading the stored list (missing files
// dropped, an unreadable list logged and empty), the coordinator's reports
// becoming one list entry, renames with their refusals, delete and remove
// through their question, the start gate's refusals, and scheduled starts
// beside the user's own start and across a writer error.

#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "app/ZTRightMenuTableView.h"
#include "conversion/AutoConvertQueue.h"
#include "conversion/ConverterWindowController.h"
#include "conversion/ProfilePreset.h"
#include "conversion/VideoConverter.h"
#include "conversion/ConverterViews.h"
#include "conversion/support/ConversionFixtures.h"
#include "platform/UserDefaults.h"
#include "platform/camera/CameraDevice.h"
#include "recording/RecordManager.h"
#include "recording/ZTAVRecorder.h"
#include "region/FullScreenWindow.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleTaskList.h"
#include "shared/AppSettings.h"
#include "shared/CommLog.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "support/MergeFiles.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QThread>
#include <csignal>
#include <functional>

namespace {

// Runs the event loop for about the given time, and at least once even for 0 ms, because the time
// is checked after the first round. Work the window puts on the main queue gets done here, so a
// test has to pump before it looks at the result of such work.
void pump(int milliseconds = 50)
{
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents();
        QThread::msleep(5);
    } while (waited.elapsed() < milliseconds);
}

// Tests the condition before the first pump, so one that already holds returns without an event
// being processed. It is called again for the return value, so it runs at least twice when it
// succeeds and must be repeatable. The limit is soft: the last pump of 10 ms may run past it.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds)
        pump(10);
    return condition();
}

// A screen recorder that writes a small file at its start and, once stopped,
// never reports its finish: a recording that is still being finished.
class UnfinishingRecorder : public ZTAVRecorder {
public:
    // Read at each start, so a test can let one start fail and the next succeed on the same
    // recorder.
    bool failStart = false;
    bool startRecording(const QUrl& fileURL, platform::Error* error) override
    {
        // A refused start returns before the output URL is set and before a file is written, so it
        // leaves nothing on disk for the window to list.
        if (failStart) {
            platform::setError(error, platform::Error::make(QStringLiteral("FakeDomain"), 7, QStringLiteral("no")));
            return false;
        }
        // Kept for finish(), which reports this path to the delegate long after the start has
        // returned.
        setOutputFileURL(fileURL);
        testfiles::writeFile(fileURL.toLocalFile(), "frames");
        m_recording = true;
        return true;
    }
    // Tells the delegate nothing, so the coordinator goes on waiting for this file until finish()
    // is called. The tests of a refused start and of a waiting task rest on that gap between the
    // stop and the finish.
    void stopRecording() override { m_recording = false; }
    bool isRecording() const override { return m_recording; }
    // The finish the test lets come, after the stop.
    void finish()
    {
        // Runs the report on the caller's thread and does nothing if no delegate is set. The null
        // error stands for a finish without failure.
        if (AVRecorderDelegate* target = delegate())
            target->AVRecorderDidFinishRecorderWithOutputFilePath(this, outputFileURL().toLocalFile(), nullptr);
    }

private:
    bool m_recording = false;
};

// A 30-second task, named `name`, that comes due in 0.4 s: the next pass of
// the runner finds it less than a second ahead and starts it.
std::shared_ptr<ScheduleTask> addTaskDueNow(const QString& name)
{
    auto task = std::make_shared<ScheduleTask>();
    task->setTaskName(name);
    task->setStartAtTime(QDateTime::currentDateTime().addMSecs(400));
    task->setDuration(30);
    // The list is shared by the whole process and outlives the test's window. A test that adds a
    // task therefore removes it at its end and clears the current running task, or the next test
    // would start with both.
    ScheduleTaskList::shared().addTask(task);
    return task;
}

// The lambda holds its own reference to the recorder, so the recorder lives as long as the
// coordinator, while the test keeps another to set failStart or call finish(). Each request for a
// screen recorder gets the same object. The camera source gives null, so a window built over this
// coordinator is for screen recordings.
std::unique_ptr<RecordManager> coordinatorOver(std::shared_ptr<UnfinishingRecorder> recorder)
{
    return std::make_unique<RecordManager>(RecordManager::RecorderSource{
        [recorder] { return std::static_pointer_cast<ZTAVRecorder>(recorder); }, [] { return nullptr; },
        [](ZTAVRecorder*) {}});
}

// What the program asks the desktop to open, instead of a player.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // The handler is registered for the whole process and finds its slot by the name "open", which
    // is why the class needs Q_OBJECT and a slot of exactly that name. The destructor takes it
    // back, since a URL opened later would otherwise go to a destroyed object.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList paths;

public slots:
    void open(const QUrl& url) { paths << url.toLocalFile(); }
};

// Gives each test the recordings folder, settings under which a start runs straight through, and
// helpers that look at the two sides of the list: what the window shows and what the settings
// store. Windows are built by the tests themselves, so a test can change a setting or the stored
// list first.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
        QDir().mkpath(m_folder);
        AppSettings::setRecordFolderPath(m_folder);
        // With this format a finished file needs no conversion. The tests about conversion set
        // "MOV" before they build their window.
        AppSettings::setRecordFileCodec(QStringLiteral("MP4"));
        // No sound, no ready-to-record sheet, no count-down, no minimising:
        // the start runs at once.
        AppSettings::setSelectedAudioDevice(0);
        AppSettings::setBoolDoNotShowRecordSettings(true);
        AppSettings::setBoolShowCountdonwBeforeRecording(false);
        AppSettings::setBoolMinimizeMainWindowBeforeRecording(false);
    }

    // Writes a file that has a recording's name but no video in it: 1500 letters by default. That
    // is enough for listing, renaming and deleting; a test that needs a working conversion makes a
    // real clip instead.
    QString recording(const QString& name, const QByteArray& bytes = QByteArray(1500, 'v'))
    {
        const QString path = QDir(m_folder).filePath(name);
        testfiles::writeFile(path, bytes);
        return path;
    }

    // Replaces the stored list with one encoded entry of 12 seconds for each path, in the order
    // given, which is also the order the window shows after loading.
    void storeList(const QStringList& paths)
    {
        QVariantList list;
        for (const QString& path : paths) {
            auto entry = RecordedVideoInfo::initWithFileName(path, 12);
            list.append(entry->encodeWithCoder());
        }
        AppSettings::setRecordedFilesList(list);
    }

    // Reads the settings afresh and decodes them, so it shows what has been saved, not what the
    // window holds in memory. Comparing it with listedNames() tells whether a change of the list
    // was also stored.
    QStringList storedNames()
    {
        QStringList names;
        for (const QVariant& stored : AppSettings::getRecordedFilesList())
            names << QFileInfo(RecordedVideoInfo::initWithCoder(stored.toMap())->getFileName()).fileName();
        return names;
    }

    QStringList listedNames(const MainWindow& window)
    {
        QStringList names;
        for (const auto& entry : window.recordListModel()->entries())
            names << entry->getTitle();
        return names;
    }

    // Clears first, because Select alone would add to the rows chosen before. The index names
    // column 0 and the Rows flag widens it to the whole row, as the window's commands expect of a
    // user's selection. An empty list of rows just clears.
    void select(MainWindow& window, std::initializer_list<int> rows)
    {
        auto* selection = window.recordTable()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(window.recordListModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The alert the window shows now, once the main queue has built it.
    AlertSheet* shownAlert(MainWindow& window)
    {
        // Returns null if no alert becomes visible within 2 seconds, so a check that nothing is
        // shown takes those full 2 seconds. Should several be visible, the last one found is
        // returned; tests therefore answer one alert before they provoke the next.
        AlertSheet* found = nullptr;
        waitFor([&] {
            for (AlertSheet* sheet : window.findChildren<AlertSheet*>())
                if (sheet->isVisible())
                    found = sheet;
            return found != nullptr;
        }, 2000);
        return found;
    }

    // Turns a return code into a button's position: kFirstButtonReturn gives 0, the first button,
    // and kFirstButtonReturn + 1 gives 1, the "Yes" of the delete and remove questions. The pump
    // afterwards lets the work that follows the click run. A null sheet fails the test but ends
    // just this helper, not its caller.
    void answer(AlertSheet* sheet, int code)
    {
        ASSERT_TRUE(sheet);
        sheet->buttons().at(code - AlertSheet::kFirstButtonReturn)->click();
        pump();
    }

    QString m_folder;
};

TEST_F(MainWindowTest, LoadKeepsTheEntriesWhoseFilesExist)
{
    const QString first = recording(QStringLiteral("Screen Capture 0.mp4"));
    const QString second = recording(QStringLiteral("Screen Capture 1.mp4"));
    const QString third = recording(QStringLiteral("Camera Capture 2.mp4"));
    storeList({third, second, first});
    // Removed after the list was stored, so the list names a file that is gone when the window
    // loads it.
    QFile::remove(second);

    MainWindow window;
    window.initRecordedList();
    // Stored as third, second, first; with the second dropped, the other two keep their order.
    EXPECT_EQ(listedNames(window), (QStringList{QStringLiteral("Camera Capture 2.mp4"), QStringLiteral("Screen Capture 0.mp4")}));
    // Loading does not rewrite the stored list; the next save drops the entry.
    EXPECT_EQ(storedNames().size(), 3);
    window.saveRecordedList();
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("Camera Capture 2.mp4"), QStringLiteral("Screen Capture 0.mp4")}));
}

TEST_F(MainWindowTest, AnUnreadableStoredListGivesAnEmptyListAndALogLine)
{
    const auto defaults = platform::UserDefaults::standard();
    // Written straight to the defaults, since the AppSettings setter takes a list and could not
    // store bytes that fail to decode.
    defaults->setObject(QStringLiteral("RecordedFilesList"), QVariant(QByteArray("RWARCHIVE 1\n{not an archive")));
    defaults->synchronize();
    MainWindow window;
    window.initRecordedList();
    EXPECT_EQ(window.recordListModel()->rowCount(), 0);
    EXPECT_TRUE(testfiles::readText(CommLog::LogFile()).contains(QStringLiteral("cannot be read")));
}

TEST_F(MainWindowTest, ReportsOfOneRecordingMakeOneEntry)
{
    MainWindow window;
    const QString path = recording(QStringLiteral("Screen Capture 4.mp4"));

    // The report comes with no coordinator at all: the entry is found by its path. The window
    // handles it later on the main queue, hence the wait for the row.
    window.RecorderManagerUpdateRecordingStatus(nullptr, path, statusCode(RecorderStatus::Finishing),
                                                {{QString::fromLatin1(kExportProgressValueKey), 0.3}});
    ASSERT_TRUE(waitFor([&] { return window.recordListModel()->rowCount() == 1; }));
    auto entry = window.recordListModel()->entryAt(0);
    EXPECT_TRUE(entry->isProcessing());
    EXPECT_TRUE(entry->getStatus().endsWith(QStringLiteral("... 30%")));
    // Listed at once, before the file is finished.
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Screen Capture 4.mp4")});

    window.RecorderManagerUpdateRecordingStatus(nullptr, path, statusCode(RecorderStatus::MergeDone), {});
    window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(path), 59.9, false, nullptr);
    ASSERT_TRUE(waitFor([&] { return !entry->isProcessing(); }));
    // One more round after the entry is done, so that a second entry wrongly made by either report
    // would have had time to appear before the rows are counted.
    pump();
    EXPECT_EQ(window.recordListModel()->rowCount(), 1);
    EXPECT_EQ(window.recordListModel()->entryAt(0), entry);
    // Seconds are cut, not rounded: 59.9 gives 59 and "00:00:59", where rounding would give 60 and
    // "00:01:00".
    EXPECT_EQ(entry->seconds(), 59);
    EXPECT_EQ(entry->duration(), QStringLiteral("00:00:59"));
    EXPECT_EQ(entry->getStatus(), QStringLiteral("--"));
    EXPECT_EQ(entry->convertStatus(), ConvertStatus::None); // "MP4": nothing to convert
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Screen Capture 4.mp4")});

    // A finish with no status before it still lists the file, on top.
    const QString other = recording(QStringLiteral("Camera Capture 5.mp4"));
    // This path has had no status report, so the finish itself must create the entry. It goes in
    // at row 0, above the older recording.
    window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(other), 3.0, false, nullptr);
    ASSERT_TRUE(waitFor([&] { return window.recordListModel()->rowCount() == 2; }));
    EXPECT_EQ(listedNames(window).first(), QStringLiteral("Camera Capture 5.mp4"));
    EXPECT_EQ(storedNames().size(), 2);
}

TEST_F(MainWindowTest, AFinishWithAnErrorKeepsTheFileAndSaysWhy)
{
    MainWindow window;
    const QString path = recording(QStringLiteral("Screen Capture 6.mp4"));
    const platform::Error error = platform::Error::make(QString::fromLatin1(kRecordManagerErrorDomain),
                                                        RecordManagerErrorCode::WriterFailed, QStringLiteral("disk full"));
    window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(path), 8.0, true, &error);
    ASSERT_TRUE(waitFor([&] { return window.recordListModel()->rowCount() == 1; }));
    // The error adds a message but takes nothing away: the entry was made above, and the name is
    // in the stored list while the alert is still open.
    AlertSheet* alert = shownAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Record:RecordingFailed")));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Screen Capture 6.mp4")});
}

// The system sound lost after the sound server restarted: the user is told,
// the recording goes on.
TEST_F(MainWindowTest, ASystemSoundThatCouldNotBeBroughtBackIsSaid)
{
    MainWindow window;
    const platform::Error error =
        platform::Error::make(QString::fromLatin1(kRecordManagerErrorDomain), RecordManagerErrorCode::SystemSoundLost,
                              QStringLiteral("the virtual device did not come back"));
    window.RecorderManagerSystemSoundLost(nullptr, error);
    ASSERT_TRUE(waitFor([&] { return shownAlert(window) != nullptr; }));
    AlertSheet* alert = shownAlert(window);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Record:SystemSoundLost")));
    EXPECT_EQ(alert->informativeText(), Lang::LangWithKeys(QStringLiteral("Record:SystemSoundLostDetail")));
}

TEST_F(MainWindowTest, AConversionFormatQueuesTheFinishedFile)
{
    // Set before the window is built and the file reported, so that the finished recording goes to
    // the conversion queue.
    AppSettings::setRecordFileCodec(QStringLiteral("MOV"));
    MainWindow window;
    const QString path = recording(QStringLiteral("Screen Capture 7.mp4"));
    window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(path), 2.0, false, nullptr);
    ASSERT_TRUE(waitFor([&] { return window.recordListModel()->rowCount() == 1; }));
    auto entry = window.recordListModel()->entryAt(0);
    EXPECT_EQ(entry->convertFormat(), QStringLiteral("MOV"));
    // The file is no video: its conversion fails and the recording stays as written.
    ASSERT_TRUE(waitFor([&] { return entry->convertStatus() == ConvertStatus::Failed; }));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(entry->getStatus(), QStringLiteral("--"));
}

TEST_F(MainWindowTest, DeletingOrRemovingAConvertingEntryStopsItsConversionAndOpensNothing)
{
    AppSettings::setRecordFileCodec(QStringLiteral("MOV"));
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "delete" : "remove");
        const QString path = QDir(m_folder).filePath(QStringLiteral("Screen Capture 9.mp4"));
        const QString mov = QDir(m_folder).filePath(QStringLiteral("Screen Capture 9.mov"));
        // Clears what an earlier round or test may have left under this name before a real clip is
        // made there. The clip must be a true video, as the conversion has to be running when the
        // entry is taken away.
        QFile::remove(path);
        fixtures::make(fixtures::Kind::Video, path);
        OpenedFiles opened;
        fixtures::SlowConverter slow;
        // Without this, waitForPid() could pick up the process id of an earlier run, and the check
        // below would watch the wrong process.
        QFile::remove(slow.pidFile());
        // Declared after the handler and the slow converter, so it is destroyed before them:
        // whatever the window still does at its end meets both in place.
        MainWindow window;
        window.RecorderManagerDidFinishRecordingToOutputAtURL(nullptr, QUrl::fromLocalFile(path), 2.0, false, nullptr);
        ASSERT_TRUE(waitFor([&] { return window.recordListModel()->rowCount() == 1; }));
        // Its ffmpeg is writing the converted file.
        ASSERT_TRUE(waitFor([&] { return QFileInfo(mov).size() > 0; }, 15000));
        const qint64 pid = slow.waitForPid();
        ASSERT_GT(pid, 0);

        select(window, {0});
        if (deleting)
            window.actionForDelete();
        else
            window.actionForRemove();
        answer(shownAlert(window), AlertSheet::kFirstButtonReturn + 1);
        EXPECT_EQ(window.recordListModel()->rowCount(), 0);
        // Signal 0 sends nothing and just asks whether the process exists, so a result other than
        // 0 means it is gone. A process that has ended but has not been waited for still counts as
        // existing, so this also needs the program to have collected its ffmpeg.
        EXPECT_TRUE(waitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 3000)) << "its ffmpeg is stopped";
        // The queue must be idle before the converted file is looked for. Until then the stopped
        // run may still be on its way to removing what it had written.
        ASSERT_TRUE(waitFor([&] { return window.convertQueue()->isIdle(); }, 15000));
        EXPECT_FALSE(QFileInfo::exists(mov)) << "no converted copy outside the list";
        // Delete and remove part here: after a delete the recording is gone from the disk, after a
        // remove it is still there. The list and its stored form are empty in both cases.
        EXPECT_EQ(QFileInfo::exists(path), !deleting) << "a removed recording stays on disk";
        EXPECT_TRUE(opened.paths.isEmpty()) << opened.paths.join(' ').toStdString();
        EXPECT_TRUE(storedNames().isEmpty());
    }
}

TEST_F(MainWindowTest, AClosedConverterKeepsItsRunAndTheQuitEndsItsFfmpeg)
{
    const QString out = QDir(testenv::home()).filePath(QStringLiteral("Converted"));
    AppSettings::setConvertOutputPath(out);
    const QString clip = QDir(m_folder).filePath(QStringLiteral("clip.mp4"));
    fixtures::make(fixtures::Kind::Video, clip);
    fixtures::SlowConverter slow;
    // Held by pointer so that the test can end the window in its middle, which is how it plays the
    // quit.
    auto window = std::make_unique<MainWindow>();
    window->actionForOpenConvertWindow();
    // Becomes null by itself if the converter window is destroyed, so the check after close() can
    // tell a hidden window from a deleted one without touching freed memory.
    QPointer<ConverterWindowController> converter = window->converterWindow();
    ASSERT_TRUE(converter);
    converter->AddFileInfos({clip});
    ASSERT_TRUE(waitFor([&] { return !converter->isLoading() && converter->rows().size() == 1; }, 20000));
    converter->table()->selectAll();
    // Removed right before the start, so the process id read next belongs to this run.
    QFile::remove(slow.pidFile());
    converter->onStart();
    const qint64 pid = slow.waitForPid();
    ASSERT_GT(pid, 0);
    const QString output = QDir(out).filePath(QStringLiteral("clip.mp4"));
    // Waits for bytes in the output, so that there is a partial file for the quit to remove.
    // Without them the last check would pass even if nothing were cleaned up.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(output).size() > 0; }, 15000));

    // Closed and opened again, it is the same window with its run.
    converter->close();
    pump();
    ASSERT_TRUE(converter) << "the run keeps its window";
    window->actionForOpenConvertWindow();
    EXPECT_EQ(window->converterWindow(), converter.data());
    EXPECT_TRUE(converter->isConverting());

    // The quit ends the run: its ffmpeg stopped, no partial file left.
    window.reset();
    // Asked once and without waiting: ffmpeg has to be stopped and collected by the time the main
    // window's destructor returns.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "ffmpeg still runs after the quit";
    EXPECT_FALSE(ConverterWindowController::isAnyRunActive());
    EXPECT_FALSE(QFileInfo::exists(output));
    VideoConverter::stopConvert(); // whatever still runs, for the next tests
    // Deletes the converter window if it has outlived the main window. If it is already gone, the
    // pointer is null and the delete does nothing.
    delete converter.data();
}

TEST_F(MainWindowTest, RenameMovesTheFileAndRefusesBadOrTakenNames)
{
    const QString path = recording(QStringLiteral("Screen Capture 2.mp4"), "the recording");
    recording(QStringLiteral("taken.mp4"), "another recording");
    storeList({path});
    MainWindow window;
    window.initRecordedList();
    auto entry = window.recordListModel()->entryAt(0);

    struct Refusal {
        QString name;
        QString messageKey;
    };
    // The names are given without an extension, as the user types them: "taken" meets taken.mp4
    // because the recording's own extension is added. The other four would lead out of the file's
    // folder or name a folder itself.
    const Refusal refusals[] = {
        {QStringLiteral("taken"), QStringLiteral("Comm:FileExist")},
        {QStringLiteral("sub/clip"), QStringLiteral("Comm:FileNameInvalid")},
        {QStringLiteral("../clip"), QStringLiteral("Comm:FileNameInvalid")},
        {QStringLiteral(".."), QStringLiteral("Comm:FileNameInvalid")},
        {QStringLiteral("."), QStringLiteral("Comm:FileNameInvalid")},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_FALSE(window.renameEntry(entry, refusal.name)) << refusal.name.toStdString();
        AlertSheet* alert = shownAlert(window);
        ASSERT_TRUE(alert) << refusal.name.toStdString();
        EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:FileNotRenamed")));
        // The message for a taken name is filled in with the name and the extension, so its parts
        // are looked for. The other message has nothing to fill in and must match as a whole.
        if (refusal.messageKey == QLatin1String("Comm:FileExist")) {
            EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("\"taken\"")));
            EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("\".mp4\"")));
        } else {
            EXPECT_EQ(alert->informativeText(), Lang::LangWithKeys(refusal.messageKey));
        }
        // Closed before the next case, or shownAlert() would find this alert again and take it for
        // the answer to the next name.
        answer(alert, AlertSheet::kFirstButtonReturn);
        EXPECT_EQ(entry->getFileName(), path);
        EXPECT_EQ(testfiles::readFile(path), "the recording");
    }
    // The file that held the name must not have been overwritten by the refused rename.
    EXPECT_EQ(testfiles::readFile(QDir(m_folder).filePath(QStringLiteral("taken.mp4"))), "another recording");
    // An empty name changes nothing and says nothing.
    EXPECT_FALSE(window.renameEntry(entry, QString()));
    EXPECT_EQ(shownAlert(window), nullptr);

    EXPECT_TRUE(window.renameEntry(entry, QStringLiteral("clip")));
    const QString renamed = QDir(m_folder).filePath(QStringLiteral("clip.mp4"));
    EXPECT_EQ(testfiles::readFile(renamed), "the recording");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(entry->getTitle(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("clip.mp4")});
}

// A recording still being worked on keeps its name: the finish, the merge,
// the conversion, the upload and the recovery all go on at the old path.
TEST_F(MainWindowTest, RenameIsRefusedWithAMessageWhileTheFileIsWorkedOn)
{
    const QString path = recording(QStringLiteral("Screen Capture 3.mp4"), "the recording");
    storeList({path});
    MainWindow window;
    window.initRecordedList();
    const auto entry = window.recordListModel()->entryAt(0);

    // One way of being busy: a name for the failure trace and a function that puts the entry into
    // that state, without a recorder, a converter or an upload behind it.
    struct State {
        const char* name;
        std::function<void(RecordedVideoInfo&)> enter;
    };
    const State states[] = {
        {"recording", [](RecordedVideoInfo& e) { e.setIsRecording(true); }},
        {"being written", [](RecordedVideoInfo& e) { e.setIsProcessing(true); e.setIsShowProgressValue(true); }},
        {"merged", [](RecordedVideoInfo& e) { e.setIsProcessing(true); e.setProgressValue(1.0f); }},
        {"waiting for its conversion", [](RecordedVideoInfo& e) { e.setConvertStatus(ConvertStatus::Waiting); }},
        {"converted", [](RecordedVideoInfo& e) { e.setConvertStatus(ConvertStatus::Converting); }},
        {"uploaded", [](RecordedVideoInfo& e) { e.setIsUploading(true); }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.enter(*entry);
        EXPECT_FALSE(window.renameEntry(entry, QStringLiteral("clip")));
        AlertSheet* alert = shownAlert(window);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Comm:FileNotRenamed")));
        EXPECT_EQ(alert->informativeText(), Lang::LangWithKeys(QStringLiteral("Comm:FileRenameBusy")));
        answer(alert, AlertSheet::kFirstButtonReturn);
        EXPECT_EQ(entry->getFileName(), path);
        EXPECT_EQ(testfiles::readFile(path), "the recording");
        // Takes back what the case set, so that the next one is refused for its own state alone.
        // The rename after the loop then succeeds on the same entry, which shows that the states
        // were the reason for the refusals.
        entry->setIsRecording(false);
        entry->setIsUploading(false);
        entry->setConvertStatus(ConvertStatus::None);
        entry->setIsProcessing(false);
    }
    EXPECT_TRUE(window.renameEntry(entry, QStringLiteral("clip")));
    EXPECT_EQ(entry->getTitle(), QStringLiteral("clip.mp4"));
}

TEST_F(MainWindowTest, DeleteAndRemoveAskFirstAndActOnlyOnYes)
{
    const QString a = recording(QStringLiteral("a.mp4"));
    const QString b = recording(QStringLiteral("b.mp4"));
    const QString c = recording(QStringLiteral("c.mp4"));
    // A folder with a recording's name. It exists on disk, so a load that merely asked whether the
    // path exists would list it, and a delete could then reach a whole folder.
    const QString folderEntry = QDir(m_folder).filePath(QStringLiteral("folder.mp4"));
    QDir().mkpath(folderEntry);
    storeList({a, b, c});
    QVariantList list = AppSettings::getRecordedFilesList();
    list.append(RecordedVideoInfo::initWithFileName(folderEntry, 1)->encodeWithCoder());
    AppSettings::setRecordedFilesList(list);
    MainWindow window;
    window.initRecordedList();
    ASSERT_EQ(window.recordListModel()->rowCount(), 3); // the folder is not a recording file

    // Nothing selected: nothing is asked.
    window.actionForDelete();
    EXPECT_EQ(shownAlert(window), nullptr);

    select(window, {0});
    window.actionForDelete();
    answer(shownAlert(window), AlertSheet::kFirstButtonReturn); // "No"
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(window.recordListModel()->rowCount(), 3);

    // No new selection is needed: the "No" changed nothing, so row 0 is still selected and the
    // same question comes again.
    window.actionForDelete();
    AlertSheet* question = shownAlert(window);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->buttons().at(1)->text(), Lang::LangWithKeys(QStringLiteral("Button:Yes")));
    answer(question, AlertSheet::kFirstButtonReturn + 1);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(listedNames(window), (QStringList{QStringLiteral("b.mp4"), QStringLiteral("c.mp4")}));
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("b.mp4"), QStringLiteral("c.mp4")}));

    // The rows have moved up since a.mp4 was deleted, so 0 and 1 are now b.mp4 and c.mp4. Both are
    // taken in one command, with one question.
    select(window, {0, 1});
    window.actionForRemove();
    answer(shownAlert(window), AlertSheet::kFirstButtonReturn + 1);
    EXPECT_TRUE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_EQ(window.recordListModel()->rowCount(), 0);
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_TRUE(QFileInfo(folderEntry).isDir());
}

TEST_F(MainWindowTest, RightClickSelectsTheRowUnderThePointer)
{
    storeList({recording(QStringLiteral("a.mp4")), recording(QStringLiteral("b.mp4")), recording(QStringLiteral("c.mp4"))});
    MainWindow window;
    window.initRecordedList();
    // Shown and pumped before positions are asked for, so that the table has been laid out and
    // visualRect() gives real places for its rows.
    window.show();
    pump();
    ZTRightMenuTableView* table = window.recordTable();
    select(window, {0, 1, 2});
    const QPoint rowTwo = table->visualRect(window.recordListModel()->index(1, 1)).center();
    table->selectForMenuAt(rowTwo);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3); // inside the selection: kept
    select(window, {0});
    // The same point with just row 0 selected lies outside the selection, so the row under it
    // becomes the only one selected and the menu acts on what the user pointed at.
    table->selectForMenuAt(rowTwo);
    ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 1);
    // A point 3 pixels above the viewport's lower edge, below the last of the three rows. No row
    // is there, so the selection is cleared.
    table->selectForMenuAt(QPoint(5, table->viewport()->height() - 3));
    EXPECT_FALSE(table->selectionModel()->hasSelection());
}

// The first and last columns of a picture's rect that hold ink (text darker
// than the light backgrounds and lines), or {-1, -1}.
std::pair<int, int> inkColumns(const QImage& picture, const QRect& rect)
{
    // The rect comes in the widget's coordinates while the picture is read in device pixels, so
    // positions are multiplied by this ratio on the way in and divided by it on the way out. At a
    // ratio of 2, a left edge of 50 starts the search at pixel 100, and ink found at pixel 121 is
    // returned as 60.
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels(QPoint(int(rect.left() * ratio), int(rect.top() * ratio)), rect.size() * ratio);
    int first = -1;
    int last = -1;
    // Goes column by column from the left and leaves a column at its first dark pixel. The first
    // such column is kept once, while the last one moves along with each further hit. Both loops
    // also stop at the picture's edge, as a rect may reach beyond what was grabbed.
    for (int x = pixels.left(); x <= pixels.right() && x < picture.width(); ++x)
        for (int y = pixels.top(); y <= pixels.bottom() && y < picture.height(); ++y)
            if (qGray(picture.pixel(x, y)) < 200) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    // The "nothing found" value is tested before the division: at a ratio of 2, -1 would become
    // -0.5 and be cut to 0, which reads as ink in the first column.
    return {first < 0 ? -1 : int(first / ratio), last < 0 ? -1 : int(last / ratio)};
}

TEST_F(MainWindowTest, TheListsHeaderTextsStartAndEndWhereTheirCellsTextsDo)
{
    storeList({recording(QStringLiteral("a.mp4"))});
    MainWindow window;
    window.initRecordedList();
    window.show();
    pump(200);
    ZTRightMenuTableView* table = window.recordTable();
    QHeaderView* header = table->horizontalHeader();
    // Header and cells are grabbed as two pictures, each counted from its own widget's left edge.
    // The comparison below relies on these two edges lying at the same place.
    const QImage headerPicture = header->grab().toImage();
    const QImage cellsPicture = table->viewport()->grab().toImage();
    struct Column {
        int column;
        bool right; // right-aligned: compared at the texts' ends
    };
    for (const Column c : {Column{RecordListModel::SizeColumn, true}, Column{RecordListModel::DurationColumn, true},
                           Column{RecordListModel::CreateDateColumn, false}, Column{RecordListModel::StatusColumn, false}}) {
        const QRect cell = table->visualRect(window.recordListModel()->index(0, c.column));
        const QRect section(header->sectionViewportPosition(c.column), 0, header->sectionSize(c.column),
                            header->height());
        const auto [headerFirst, headerLast] = inkColumns(headerPicture, section);
        const auto [cellFirst, cellLast] = inkColumns(cellsPicture, cell);
        // An empty search gives -1 for both texts, and two times -1 would pass as a perfect match.
        // So ink must be found in each before the positions are compared.
        ASSERT_GE(headerFirst, 0) << "column " << c.column;
        ASSERT_GE(cellFirst, 0) << "column " << c.column;
        // Aligned texts meet at one side only: numbers at their right ends, dates and states at
        // their left. The other ends differ with the length of the text. One pixel of difference
        // is allowed.
        if (c.right)
            EXPECT_NEAR(cellLast, headerLast, 1) << "column " << c.column;
        else
            EXPECT_NEAR(cellFirst, headerFirst, 1) << "column " << c.column;
    }
}

TEST_F(MainWindowTest, TheGateRefusesWhileAStartIsUnderWayOrTheFolderIsUnusable)
{
    MainWindow window;
    EXPECT_TRUE(window._willStartRecord());

    // A set record mode is what marks a start as under way, so the flag alone closes the gate; no
    // recording has to run.
    window.flags().setBoolValue(true, MainWindowKVC::boolFullScreenRecordKey());
    EXPECT_FALSE(window._willStartRecord());
    EXPECT_EQ(shownAlert(window), nullptr); // refused silently
    // Clears the mode even though nothing was recording. If it stayed set, the next check would be
    // refused for the flag and never get as far as the folder.
    window._stopRecord();
    EXPECT_FALSE(window.flags().anyRecordModeSet());

    // A folder that this test does not create. The message has to name it, so that the user knows
    // which one to look for.
    const QString missing = QDir(testenv::home()).filePath(QStringLiteral("gone"));
    AppSettings::setRecordFolderPath(missing);
    EXPECT_FALSE(window._willStartRecord());
    AlertSheet* alert = shownAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Record:StartFailed")));
    EXPECT_TRUE(alert->informativeText().contains(missing));
    EXPECT_FALSE(window.flags().anyRecordModeSet());
}

TEST_F(MainWindowTest, AStartWhileTheLastRecordingIsFinishingIsRefusedWithAMessage)
{
    auto recorder = std::make_shared<UnfinishingRecorder>();
    MainWindow window(coordinatorOver(recorder));
    window.actionForFullScreenRecord();
    ASSERT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Recording);
    EXPECT_TRUE(window.flags().isFullScreenRecord());
    EXPECT_EQ(window.recordManager()->outputURL().toLocalFile(),
              QDir(m_folder).filePath(QStringLiteral("Screen Capture 1.mp4")));

    // The coordinator is now stopped but has had no finish for its file, since this recorder
    // reports none by itself. The mode is already free, so the refusal that follows comes from the
    // unfinished file and not from the flag.
    window._stopRecord();
    EXPECT_FALSE(window.flags().anyRecordModeSet());
    window.actionForFullScreenRecord();
    AlertSheet* alert = shownAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Record:StartFailed")));
    EXPECT_EQ(alert->informativeText(), Lang::LangWithKeys(QStringLiteral("Record:PreviousRecordingFinishing")));
    // The refused start must take back the mode it had set, or later starts would be turned away
    // silently by the gate.
    EXPECT_FALSE(window.flags().anyRecordModeSet());
    EXPECT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Stopped);
}

TEST_F(MainWindowTest, AFailedStartSaysSoAndLeavesNoRecordMode)
{
    auto recorder = std::make_shared<UnfinishingRecorder>();
    recorder->failStart = true;
    MainWindow window(coordinatorOver(recorder));
    window.actionForFullScreenRecord();
    AlertSheet* alert = shownAlert(window);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), Lang::LangWithKeys(QStringLiteral("Record:StartFailed")));
    EXPECT_FALSE(window.flags().anyRecordModeSet());
    // The next start is allowed again.
    recorder->failStart = false;
    // The alert is closed first, and then the same window and the same recorder start again:
    // nothing of the failed attempt may stand in the way.
    answer(alert, AlertSheet::kFirstButtonReturn);
    window.actionForFullScreenRecord();
    EXPECT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Recording);
}

TEST_F(MainWindowTest, ScheduledStartsLeaveTheUsersOwnStartAlone)
{
    // A region start whose overlay is open, and a full-screen start in its
    // count-down: a scheduled task coming due must not drive either.
    auto recorder = std::make_shared<UnfinishingRecorder>();
    MainWindow window(coordinatorOver(recorder));
    window.flags().setBoolValue(true, MainWindowKVC::boolRegionRecordKey());
    AppSettings::setCurrentScreenInfo(ScreenInfo(QStringLiteral("Test"), QRectF(0, 0, 1440, 900), 7, 1.0));
    // Called directly, without minimising a real window. With the region mode set, this is the
    // step of the user's start that opens the overlay.
    window.windowDidMiniaturize(); // the user's start opens the overlay
    FullScreenWindow* overlay = window.regionSelectWindow();
    ASSERT_TRUE(overlay);
    // These two calls play the scheduled task coming due. With the user's region mode set they
    // must leave the overlay as it is, which the comparison of the pointers shows.
    window.recordDispatch();
    window.checkIsUserNeedMinimizeMainWindowBeforeRecording();
    window.windowDidMiniaturize(); // a minimise by hand meanwhile
    pump();
    EXPECT_EQ(window.regionSelectWindow(), overlay) << "the user's overlay was replaced";
    // Cancelling closes the overlay and frees the mode, so the second half of the test begins
    // without a start under way.
    window.didCancelSelectRegion(overlay);
    EXPECT_EQ(window.regionSelectWindow(), nullptr);
    EXPECT_FALSE(window.flags().anyRecordModeSet());

    window.flags().setBoolValue(true, MainWindowKVC::boolFullScreenRecordKey());
    // The mode and the output file are both set, as they are while a count-down runs. The
    // recording could therefore begin at once if the dispatcher took this start for its own.
    window.recordManager()->setOutputURL(window.getOutputFileURL());
    window.recordDispatch();
    window.checkIsUserNeedMinimizeMainWindowBeforeRecording();
    pump();
    // Idle rather than Stopped, because no recording has run on this coordinator yet.
    EXPECT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Idle)
        << "the count-down's recording started early";
}

TEST_F(MainWindowTest, AScheduledRunGoesOnAcrossTheFilePartOfAWriterErrorAndStopsAtItsLength)
{
    auto recorder = std::make_shared<UnfinishingRecorder>();
    MainWindow window(coordinatorOver(recorder));
    const auto task = addTaskDueNow(QStringLiteral("T"));
    ScheduleTaskList& tasks = ScheduleTaskList::shared();

    // The pass that finds it less than a second ahead starts it through the dispatcher.
    window.scheduleRunner()->runPass();
    pump();
    ASSERT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Recording);
    ASSERT_EQ(tasks.CurrentRunningTask(), task);
    // A scheduled recording's file is named after its task: "T" gives T.mp4.
    EXPECT_EQ(window.recordManager()->outputURL().toLocalFile(), QDir(m_folder).filePath(QStringLiteral("T.mp4")));

    // The writer failed; the part written so far is reported while the
    // recording goes on in a new file.
    const QString part = recording(QStringLiteral("T.mp4"));
    const platform::Error failure = platform::Error::make(QString::fromLatin1(kRecordManagerErrorDomain),
                                                          RecordManagerErrorCode::WriterFailed, QStringLiteral("full"));
    // The real coordinator is handed over here, still in its Recording state. The same report with
    // an error would otherwise look like the end of the run; here the task has to stay current and
    // marked as running.
    window.RecorderManagerDidFinishRecordingToOutputAtURL(window.recordManager(), QUrl::fromLocalFile(part), 3.0, false,
                                                          &failure);
    pump();
    answer(shownAlert(window), AlertSheet::kFirstButtonReturn);
    EXPECT_EQ(tasks.CurrentRunningTask(), task) << "the run ended with the recording still going";
    EXPECT_TRUE(task->isRuning());
    ASSERT_FALSE(window.recordListModel()->entries().empty());
    EXPECT_TRUE(window.recordListModel()->entries().front()->isScheduleTask());

    // Its length still stops the recording.
    window.scheduleRunner()->recordingStateDidChange(30.0, RecordingState::Recording);
    EXPECT_NE(window.recordManager()->currentRecordingState(), RecordingState::Recording);
    tasks.removeTask(task);
    tasks.setCurrentRunningTask(nullptr);
}

// A task that comes due during the user's own recording waits: the user's
// stop is not its end, and it starts once the user's file is finished (not
// while the coordinator still finishes it, which would refuse the start).
TEST_F(MainWindowTest, TheUsersStopLeavesATaskThatCameDueMeanwhileWhichStartsOnceTheFileIsFinished)
{
    auto recorder = std::make_shared<UnfinishingRecorder>();
    MainWindow window(coordinatorOver(recorder));
    window.actionForFullScreenRecord();
    ASSERT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Recording);
    // Noted now, because the coordinator's output URL changes once the task's recording starts.
    const QString own = window.recordManager()->outputURL().toLocalFile();
    const auto task = addTaskDueNow(QStringLiteral("Due"));
    ScheduleTaskList& tasks = ScheduleTaskList::shared();
    window.scheduleRunner()->runPass();
    pump();
    // The task is already the current one but does not run yet, as the user's recording is in its
    // way. The stop that follows must not be taken for the end of this task.
    ASSERT_EQ(tasks.CurrentRunningTask(), task);

    window.statusBarActionForStopRecord(window.statusBar()); // the stop hot key
    pump();
    EXPECT_TRUE(tasks.contains(task));
    EXPECT_EQ(tasks.CurrentRunningTask(), task);
    // A start now would be refused with a message. The task has to stay in the list, not running,
    // so that a later pass can start it.
    window.scheduleRunner()->runPass(); // the user's file is still being finished
    pump();
    EXPECT_TRUE(tasks.contains(task));
    EXPECT_FALSE(task->isRuning());

    recorder->finish();
    // Both conditions matter: the entry must have taken in the finish, and the coordinator must
    // have let go of the file. Until the second holds, the next pass could not start the task.
    ASSERT_TRUE(waitFor([&] {
        const auto entry = window.getRecordVideoInfoWithRecordFilePath(own);
        return entry && !entry->isProcessing() && !window.recordManager()->isFinishingPreviousRecording();
    }));
    EXPECT_FALSE(window.getRecordVideoInfoWithRecordFilePath(own)->isScheduleTask()) << "the user's file is opened";
    window.scheduleRunner()->runPass();
    pump();
    EXPECT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Recording);
    EXPECT_EQ(window.recordManager()->outputURL().toLocalFile(), QDir(m_folder).filePath(QStringLiteral("Due.mp4")));
    EXPECT_TRUE(task->isRuning());
    // No alert may be open at the end: the pass made too early had to wait quietly instead of
    // trying a start and showing its refusal.
    for (AlertSheet* sheet : window.findChildren<AlertSheet*>())
        EXPECT_FALSE(sheet->isVisible()) << sheet->messageText().toStdString();

    window._stopRecord();
    tasks.removeTask(task);
    tasks.setCurrentRunningTask(nullptr);
}

// No camera at the first opening of the webcam window (unplugged, taken by
// another program): a later opening prepares it again, and the window it
// shows records (the synthetic camera stands in for one plugged in).
TEST_F(MainWindowTest, TheWebcamWindowPreparesTheCameraAgainAtEachOpening)
{
    // With "0" the first opening finds no camera; the change to "1" below acts as plugging one in
    // while the same main window stays open.
    qputenv(platform::kSyntheticCameraEnvironmentVariable, "0");
    MainWindow window;
    window.actionForOpenCameraRecordWindow();
    // Either outcome is accepted: no webcam window was made, or one exists but is hidden.
    EXPECT_TRUE(!window.cameraWindow() || !window.cameraWindow()->isVisible()) << "a window without a camera";

    qputenv(platform::kSyntheticCameraEnvironmentVariable, "1");
    window.actionForOpenCameraRecordWindow();
    ASSERT_TRUE(window.cameraWindow());
    EXPECT_TRUE(window.cameraWindow()->isVisible());
    window.cameraWindow()->actionForStartRecord();
    EXPECT_EQ(window.recordManager()->currentRecordingState(), RecordingState::Recording);
    const QString file = QDir(m_folder).filePath(QStringLiteral("Camera Capture 1.mp4"));
    EXPECT_EQ(window.recordManager()->outputURL().toLocalFile(), file);
    // Half a second of recording, so that the synthetic camera has time to deliver pictures for
    // the file.
    pump(500);
    window.cameraWindow()->actionForStopRecord();
    EXPECT_TRUE(waitFor([&] {
        const auto entry = window.getRecordVideoInfoWithRecordFilePath(file);
        return entry && !entry->isProcessing() && !window.recordManager()->isFinishingPreviousRecording();
    }, 15000));
    window.cameraWindow()->actionForCloseCameraRecordWindow();
    pump();
    EXPECT_EQ(window.cameraWindow(), nullptr);
    // The variable belongs to the whole process, so it is removed for the tests that follow.
    qunsetenv(platform::kSyntheticCameraEnvironmentVariable);
}

// The list and the Properties box in the chosen language: the date and the
// size in its own forms, the size in both the same, the box's labels in it;
// what is stored stays as it was written.
TEST_F(MainWindowTest, TheListAndThePropertiesWriteDatesAndSizesInTheChosenLanguage)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("clip.mp4"));
    // A real video is needed, because the Properties box shows a frame rate read from it.
    mergefiles::makeRecording(path, true);
    auto made = RecordedVideoInfo::initWithFileName(path, 4);
    ASSERT_NE(made, nullptr);
    QVariantMap stored = made->encodeWithCoder();
    // Replaces the creation date with a fixed one, so that the expected texts can be written out
    // in full for both languages.
    stored.insert(QStringLiteral("_createAdded"), QDateTime(QDate(2026, 12, 24), QTime(18, 28, 1)));
    AppSettings::setRecordedFilesList({stored});

    struct Case {
        const char* language;
        QString date;
        QChar point;
        QString sizeLabel;
        QString frameRateLabel;
    };
    const Case cases[] = {
        {"English", QStringLiteral("Dec 24, 2026 18:28:01"), u'.', QStringLiteral("Size"), QStringLiteral("Frame rate")},
        {"German", QStringLiteral("24.12.2026 18:28:01"), u',', QStringLiteral("Größe"), QStringLiteral("Bildrate")},
    };
    for (const Case& c : cases) {
        // Changed before the window is built, so list and box are in the new language from the
        // start. Both rounds load the same stored entry.
        Lang::changeLangWithLang(QString::fromLatin1(c.language));
        MainWindow window;
        window.initRecordedList();
        ASSERT_EQ(window.recordListModel()->rowCount(), 1);
        RecordListModel* list = window.recordListModel();
        const QString date = list->data(list->index(0, RecordListModel::CreateDateColumn), Qt::DisplayRole).toString();
        const QString size = list->data(list->index(0, RecordListModel::SizeColumn), Qt::DisplayRole).toString();
        EXPECT_EQ(date, c.date) << c.language;
        EXPECT_TRUE(size.contains(c.point)) << c.language << " " << size.toStdString();
        EXPECT_FALSE(size.startsWith(u' ')) << c.language;

        select(window, {0});
        window.actionForShowInfo();
        AlertSheet* properties = nullptr;
        // The box is built later on the main queue, so the condition itself keeps the pointer when
        // it appears. waitFor() calls it once more at the end and gets the same sheet, which is
        // still open.
        ASSERT_TRUE(waitFor([&] { return (properties = shownAlert(window)) != nullptr; }));
        const QStringList lines = properties->informativeText().split(u'\n');
        // The box's lines are a label, a tab, a colon and the value. The size must be the very
        // text the list shows, so it is taken from there and not written out here.
        EXPECT_EQ(lines.value(0), c.sizeLabel + QStringLiteral("\t: ") + size) << c.language;
        // The decimal sign follows the language: "Frame rate" ends in 30.00 fps and "Bildrate" in
        // 30,00 fps.
        EXPECT_TRUE(lines.contains(c.frameRateLabel + QStringLiteral("\t: 30") + c.point + QStringLiteral("00 fps")))
            << properties->informativeText().toStdString();
        answer(properties, AlertSheet::kFirstButtonReturn);
    }
    // Stored as it was written, whatever the language.
    EXPECT_EQ(AppSettings::getRecordedFilesList().value(0).toMap().value(QStringLiteral("_size")).toString(),
              made->size());
    // The language is shared by the whole process, and other tests compare with English texts.
    Lang::changeLangWithLang(QStringLiteral("English"));
}

} // namespace

#include "main_window_test.moc"
