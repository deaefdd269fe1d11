// Opening recordings and folders from the real program's list on the test
// desktop: Play hands the file to the desktop's opener, Show in Folder asks
// the file manager on the session bus to select it (else opens its folder),
// and when nothing opens it the user is told, with the file's path, in an
// alert (seen in the program's log). The opener is the stub "xdg-open" of
// ShellProgram, which can answer as xdg-open does when no application
// opens a file.
//
// Holds the locks of ShellDesktopTest and "file-manager" (the name on the
// session bus).

#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "shared/RecordedVideoInfo.h"
#include "support/DesktopLock.h"
#include "support/FakeFileManager.h"
#include "support/ShellDesktopFixture.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QUrl>

namespace {

using namespace shelltest;

// Context-menu rows of the list, as Down presses from the top.
constexpr int kPlay = 1;
constexpr int kShowInFolder = 2;

class DesktopOpenShell : public ShellDesktopTest {
protected:
    void SetUp() override
    {
        ShellDesktopTest::SetUp();
        provideVirtualDevice();
        m_clip = QDir(m_folder).filePath(QStringLiteral("Screen Capture 1.mp4"));
        testfiles::writeFile(m_clip, "a recording");
        AppSettings::setRecordedFilesList({RecordedVideoInfo::initWithFileName(m_clip, 5)->encodeWithCoder()});
    }

    // The alert that names the file, answered with its OK.
    void expectAlertNamingTheFile(qint64 mark, const char* what)
    {
        const QString detail = m_clip + QStringLiteral("\n\n") + text("Comm:OpenFailedReason");
        ASSERT_TRUE(m_program->waitForLog(QStringLiteral("alert: ") + detail, mark, 15000)) << what;
        const QString alert = m_program->waitForDialog(5000);
        ASSERT_FALSE(alert.isEmpty()) << what;
        m_program->activate(alert);
        m_program->keys({QStringLiteral("Return")});
        EXPECT_TRUE(waitUntil([&] { return !m_program->visibleWindows().contains(alert); }, 5000)) << what;
    }

    testenv::DesktopLock m_fileManagerName{QStringLiteral("file-manager")};
    QString m_clip;
};

} // namespace

TEST_F(DesktopOpenShell, PlayAndShowInFolderOpenTheRecordingOrSayWhyNot)
{
    ShellProgram& program = launch();
    const QString fileUrl = QUrl::fromLocalFile(m_clip).toString(QUrl::FullyEncoded);

    // Play: the desktop's opener gets the file.
    listCommand(0, kPlay);
    EXPECT_TRUE(waitUntil([&] { return program.openedUrls().contains(fileUrl); }, 5000))
        << program.openedUrls().join(QLatin1Char(' ')).toStdString();

    // Show in Folder: the file manager selects the file.
    {
        testsupport::FakeFileManager fileManager;
        ASSERT_TRUE(fileManager.isServing());
        listCommand(0, kShowInFolder);
        EXPECT_TRUE(waitUntil([&] { return fileManager.calls() == 1; }, 5000));
        EXPECT_EQ(fileManager.receivedUris(), QStringList{fileUrl});
    }
    // Without one, its folder opens.
    const QString folderUrl = QUrl::fromLocalFile(m_folder).toString(QUrl::FullyEncoded);
    listCommand(0, kShowInFolder);
    EXPECT_TRUE(waitUntil([&] { return program.openedUrls().contains(folderUrl); }, 5000))
        << program.openedUrls().join(QLatin1Char(' ')).toStdString();

    // Nothing on the computer opens it: each command says so, naming the file.
    program.setOpenerFails(true);
    qint64 mark = program.logMark();
    listCommand(0, kPlay);
    expectAlertNamingTheFile(mark, "play");
    mark = program.logMark();
    listCommand(0, kShowInFolder);
    expectAlertNamingTheFile(mark, "show in folder");
    EXPECT_EQ(quitWithSignal(), 0);
}

// A file manager slow to answer (started on demand) is waited for while the
// window goes on answering, and its window is the only one: the folder is
// not opened beside it. One that never answers gets the folder opened, once,
// when the bus gives up on it.
TEST_F(DesktopOpenShell, ShowInFolderWaitsForASlowFileManagerWithoutHoldingTheWindow)
{
    ShellProgram& program = launch();
    const QString folderUrl = QUrl::fromLocalFile(m_folder).toString(QUrl::FullyEncoded);
    {
        testsupport::FakeFileManager fileManager(testsupport::FakeFileManager::Answer::WhenReleased);
        ASSERT_TRUE(fileManager.isServing());
        listCommand(0, kShowInFolder);
        ASSERT_TRUE(waitUntil([&] { return fileManager.calls() == 1; }, 5000));
        QElapsedTimer asked;
        asked.start();
        // While it has not answered, the record menu opens and closes at every click.
        for (int i = 0; i < 3; ++i) {
            const QString popover = clickForPopup(kRecordButtonX, kRecordButtonY, 1);
            ASSERT_FALSE(popover.isEmpty()) << i;
            program.keys({QStringLiteral("Escape")});
            EXPECT_TRUE(waitUntil([&] { return !program.visibleWindows().contains(popover); }, 5000)) << i;
        }
        // Longer than a file manager's usual start before it answers.
        QThread::msleep(std::max<qint64>(0, 7000 - asked.elapsed()));
        fileManager.release();
        QThread::msleep(2000);
        EXPECT_EQ(fileManager.calls(), 1);
        EXPECT_FALSE(program.openedUrls().contains(folderUrl)) << "the folder opened beside the file manager's window";
    }
    {
        testsupport::FakeFileManager fileManager(testsupport::FakeFileManager::Answer::Never);
        ASSERT_TRUE(fileManager.isServing());
        listCommand(0, kShowInFolder);
        ASSERT_TRUE(waitUntil([&] { return fileManager.calls() == 1; }, 5000));
        EXPECT_TRUE(waitUntil([&] { return program.openedUrls().contains(folderUrl); },
                              platform::FileManager::kAnswerTimeoutMs + 10000));
        QThread::msleep(1000);
        EXPECT_EQ(program.openedUrls().count(folderUrl), 1);
        EXPECT_EQ(fileManager.calls(), 1);
    }
    EXPECT_EQ(quitWithSignal(), 0);
}

// With no player installed, each finished recording fails to open alike:
// the user is told once, with what to install, and not for every recording.
TEST_F(DesktopOpenShell, WithNoPlayerAFinishedRecordingSaysSoOnceASession)
{
    AppSettings::setBoolShowCountdonwBeforeRecording(false);
    ShellProgram& program = launch();
    program.setOpenerFails(true);
    const qint64 mark = program.logMark();
    const QString told = QStringLiteral("alert: ") + text("Comm:NoPlayerInstalledHint");

    openRecordMenuAndChoose(1);
    ASSERT_TRUE(program.waitForRecordingToRun(mark));
    program.keys({QStringLiteral("alt+t")});
    ASSERT_EQ(waitForRecordings(2).size(), 2);
    ASSERT_TRUE(program.waitForLog(told, mark, 15000)) << program.logSince(mark).toStdString();
    const QString alert = program.waitForDialog(5000);
    ASSERT_FALSE(alert.isEmpty());
    EXPECT_TRUE(answerWithReturn(alert));

    // The next recording fails to open too, and says nothing.
    const qint64 second = program.logMark();
    const QStringList before = program.visibleWindows();
    program.keys({QStringLiteral("alt+s")});
    confirmReadySheet(before);
    ASSERT_TRUE(program.waitForRecordingToRun(second));
    program.keys({QStringLiteral("alt+t")});
    ASSERT_EQ(waitForRecordings(3).size(), 3);
    ASSERT_TRUE(program.waitForLog(QStringLiteral("no application opened the finished file"), second, 15000));
    QThread::msleep(1000);
    EXPECT_EQ(program.logSince(mark).count(QStringLiteral("alert: ")), 1) << program.logSince(mark).toStdString();
    EXPECT_EQ(program.openedUrls().size(), 2);
    EXPECT_EQ(quitWithSignal(), 0);
}

TEST_F(DesktopOpenShell, SendFeedbackOpensItsAddressOrSaysThatNoneIsSetUp)
{
    // The help menu: the application menu's title, then the next menu; with
    // no help pages set up, Send Feedback is its first item.
    const auto sendFeedback = [&] {
        const QString main = m_program->mainWindow();
        m_program->activate(main);
        m_program->click(main, 20, 9);
        m_program->keys({QStringLiteral("Right"), QStringLiteral("Home"), QStringLiteral("Return")});
    };
    ShellProgram& program = launch();
    qint64 mark = program.logMark();
    sendFeedback();
    ASSERT_TRUE(program.waitForLog(QStringLiteral("alert: ") + text("Comm:FeedbackNotSetUp"), mark, 5000));
    const QString alert = program.waitForDialog(5000);
    ASSERT_FALSE(alert.isEmpty());
    program.activate(alert);
    program.keys({QStringLiteral("Return")});
    EXPECT_EQ(quitWithSignal(), 0);

    // With an address, the desktop opens it.
    platform::UserDefaults::standard()->setObject(QStringLiteral("CommFeedbackURL"),
                                                  QStringLiteral("https://feedback.example/report"));
    platform::UserDefaults::standard()->synchronize();
    launch();
    sendFeedback();
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList opened = m_program->openedUrls();
            return opened.size() == 1 && opened.first() == QLatin1String("https://feedback.example/report");
        },
        5000))
        << m_program->openedUrls().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(quitWithSignal(), 0);
}
