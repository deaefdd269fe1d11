// The recovery at launch over real files of our writers as a crash leaves
// them: listed entries completed with their real length (never listed
// twice), recovered recordings added, a microphone track merged, empty ones
// dropped, foreign files and a recording being written left alone, the
// folders of listed recordings searched too, the user told once.

#include "app/LaunchRecovery.h"
#include "app/MainWindow.h"
#include "app/RecordListModel.h"
#include "recording/support/LiveRecording.h"
#include "shared/AppSettings.h"
#include "shared/Lang.h"
#include "shared/controls/AlertSheet.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <functional>

namespace {

void pump(int milliseconds = 50)
{
    QElapsedTimer waited;
    waited.start();
    do {
        QApplication::processEvents();
        QThread::msleep(5);
    } while (waited.elapsed() < milliseconds);
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < milliseconds)
        pump(10);
    return condition();
}

QList<AlertSheet*> shownAlerts(MainWindow& window)
{
    QList<AlertSheet*> shown;
    for (AlertSheet* sheet : window.findChildren<AlertSheet*>())
        if (sheet->isVisible())
            shown << sheet;
    return shown;
}

class LaunchRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = QDir(testenv::home()).filePath(QStringLiteral("Recordings"));
        m_elsewhere = QDir(testenv::home()).filePath(QStringLiteral("Elsewhere"));
        QDir().mkpath(m_folder);
        QDir().mkpath(m_elsewhere);
        AppSettings::setRecordFolderPath(m_folder);
    }

    // A copy of a recording of ours as a crash while recording leaves it, `seconds` long.
    QString crashedRecording(const QString& path, double seconds)
    {
        const QString name = QFileInfo(path).fileName();
        synthetic::LiveRecording live(QDir(testenv::home()).filePath(QStringLiteral("live-") + name), seconds + 0.5);
        live.feedUntil(seconds);
        const QString copy = live.snapshot(QStringLiteral("copy-") + name);
        live.finish();
        EXPECT_TRUE(QFile::rename(copy, path));
        return path;
    }

    // The list as the coordinator stores it at a recording's first report.
    static void storeList(const QStringList& paths)
    {
        QVariantList list;
        for (const QString& path : paths)
            list.append(RecordedVideoInfo::initWithFileName(path, 0)->encodeWithCoder());
        AppSettings::setRecordedFilesList(list);
    }

    static QStringList listed(const MainWindow& window)
    {
        QStringList paths;
        for (const auto& entry : window.recordListModel()->entries())
            paths << entry->getFileName();
        return paths;
    }

    static QStringList stored()
    {
        QStringList paths;
        for (const QVariant& entry : AppSettings::getRecordedFilesList())
            paths << RecordedVideoInfo::initWithCoder(entry.toMap())->getFileName();
        return paths;
    }

    // A launch: the window shown, its list loaded, the recovery run to its end.
    void launch(MainWindow& window)
    {
        window.show();
        window.initRecordedList();
        window.recoverUnfinishedRecordings();
        EXPECT_TRUE(window.isRecoveringRecordings());
        ASSERT_TRUE(waitFor([&] { return !window.isRecoveringRecordings(); }, 60000));
        pump(200);
    }

    QString inFolder(const QString& name) const { return QDir(m_folder).filePath(name); }

    QString m_folder;
    QString m_elsewhere;
};

TEST_F(LaunchRecoveryTest, LeftOversAreFinishedListedOnceAndNamedOnce)
{
    const QString listedCrash = crashedRecording(inFolder(QStringLiteral("Screen Capture 3.mp4")), 5.0);
    const QString elsewhereCrash = crashedRecording(QDir(m_elsewhere).filePath(QStringLiteral("clip.mp4")), 3.0);
    const QString unlisted = crashedRecording(inFolder(QStringLiteral("Screen Capture 8.mp4")), 3.0);
    synthetic::makeRecordingWithTrack(m_folder, QStringLiteral("Screen Capture 4"), false);
    ASSERT_FALSE(HasFatalFailure());
    const QString withTrack = inFolder(QStringLiteral("Screen Capture 4.mp4"));
    // Killed before its first fragment: nothing to keep.
    const QString empty = inFolder(QStringLiteral("Screen Capture 5.mp4"));
    {
        synthetic::LiveRecording early(QDir(testenv::home()).filePath(QStringLiteral("early.mp4")), 0.5);
        early.feedUntil(0.2);
        ASSERT_TRUE(QFile::rename(early.snapshot(QStringLiteral("early-copy.mp4")), empty));
        early.finish();
    }
    const QString foreign = inFolder(QStringLiteral("Screen Capture 6.mp4"));
    testfiles::writeFile(foreign, "not a recording of ours");
    // A recording of this run, being written while the recovery looks.
    synthetic::LiveRecording running(inFolder(QStringLiteral("Screen Capture 9.mp4")), 2.5);
    running.feedUntil(1.5);
    synthetic::waitUntilQuiet(running.path());
    const QByteArray runningBefore = testfiles::readFile(running.path());

    storeList({listedCrash, elsewhereCrash, empty, foreign});
    MainWindow window;
    launch(window);
    ASSERT_FALSE(HasFatalFailure());

    // Listed ones completed in place, recovered ones added on top, the empty one gone; nothing twice.
    const QStringList paths = listed(window);
    ASSERT_EQ(paths.size(), 5);
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.begin() + 2), (QSet<QString>{unlisted, withTrack}));
    EXPECT_EQ(paths.mid(2), (QStringList{listedCrash, elsewhereCrash, foreign}));
    EXPECT_EQ(stored(), listed(window));
    EXPECT_FALSE(QFileInfo::exists(empty));
    struct Expected {
        QString path;
        double seconds; // written before the crash
    };
    for (const Expected& e : {Expected{listedCrash, 5.0}, Expected{elsewhereCrash, 3.0}, Expected{unlisted, 3.0},
                              Expected{withTrack, 3.2}}) {
        SCOPED_TRACE(e.path.toStdString());
        const auto entry = window.getRecordVideoInfoWithRecordFilePath(e.path);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isProcessing());
        const mediaprobe::ProbeResult probe = mediaprobe::probe(e.path);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        // Up to the last fragment (two seconds) that was complete at the crash.
        EXPECT_GE(probe.duration, e.seconds - 2.3);
        EXPECT_LE(probe.duration, e.seconds + 0.1);
        EXPECT_EQ(entry->seconds(), static_cast<int>(probe.duration));
        EXPECT_EQ(mediaprobe::topLevelBoxes(e.path).count(QStringLiteral("moov")), 1);
        EXPECT_EQ(mediaprobe::decodeErrors(e.path).toStdString(), "");
        EXPECT_EQ(entry->size(), RecordedVideoInfo::initWithFileName(e.path, 0)->size());
    }
    // The microphone track is in the recording and gone beside it.
    EXPECT_FALSE(QFileInfo::exists(inFolder(QStringLiteral("Screen Capture 4.m4a"))));
    const mediaprobe::ProbeResult merged = mediaprobe::probe(withTrack);
    ASSERT_EQ(merged.streamsOfType(QStringLiteral("audio")).size(), 1);
    const auto audio = merged.streamsOfType(QStringLiteral("audio")).first();
    const auto samples = mediaprobe::decodeAudio(withTrack, audio.sampleRate, audio.channels);
    EXPECT_GT(mediaprobe::toneAmplitude(samples.data, samples.channels, 0, audio.sampleRate, 1000), 0.3);
    // Foreign files and the recording being written are left as they are.
    EXPECT_EQ(testfiles::readFile(foreign), "not a recording of ours");
    EXPECT_EQ(testfiles::readFile(running.path()), runningBefore);
    EXPECT_FALSE(window.getRecordVideoInfoWithRecordFilePath(running.path()));

    // One message, naming each recovered recording.
    const QList<AlertSheet*> alerts = shownAlerts(window);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->messageText(), Lang::LangWithKeys(QStringLiteral("Record:RecordingsRecovered")));
    const QString detail = alerts.first()->informativeText();
    for (const QString& name : {QStringLiteral("Screen Capture 3.mp4"), QStringLiteral("Screen Capture 4.mp4"),
                                QStringLiteral("Screen Capture 8.mp4"), QStringLiteral("clip.mp4")})
        EXPECT_TRUE(detail.contains(name)) << detail.toStdString();
    for (const QString& name : {QStringLiteral("Screen Capture 5.mp4"), QStringLiteral("Screen Capture 6.mp4"),
                                QStringLiteral("Screen Capture 9.mp4")})
        EXPECT_FALSE(detail.contains(name)) << detail.toStdString();
    EXPECT_TRUE(detail.startsWith(Lang::LangWithKeys(QStringLiteral("Record:RecordingsRecoveredDetail"))
                                      .section(QStringLiteral("[#NewLine#]"), 0, 0)));
    ASSERT_TRUE(running.finish().first);

    // The next launch finds nothing to do and says nothing.
    const QStringList before = stored();
    MainWindow next;
    launch(next);
    EXPECT_EQ(listed(next), before);
    EXPECT_TRUE(shownAlerts(next).isEmpty());
}

// A recording whose finish would not play is left as it was found, stays
// listed, is named apart from the recovered ones, and is tried again at the
// next launch.
TEST_F(LaunchRecoveryTest, ARecordingThatCannotBeRecoveredIsLeftAsItWasAndNamed)
{
    const QString recovers = crashedRecording(inFolder(QStringLiteral("Screen Capture 2.mp4")), 3.0);
    const QString refused = crashedRecording(inFolder(QStringLiteral("Screen Capture 3.mp4")), 3.0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(synthetic::refuseSampleDescription(refused).size(), 4);
    const QByteArray refusedBefore = testfiles::readFile(refused);
    storeList({recovers, refused});

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        MainWindow window;
        launch(window);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(testfiles::readFile(refused), refusedBefore);
        EXPECT_EQ(listed(window), (QStringList{recovers, refused}));
        const auto entry = window.getRecordVideoInfoWithRecordFilePath(refused);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->isProcessing());

        const QList<AlertSheet*> alerts = shownAlerts(window);
        ASSERT_EQ(alerts.size(), 1);
        const QString detail = alerts.first()->informativeText();
        const QString notRecovered = Lang::LangWithKeys(QStringLiteral("Record:RecordingsNotRecoveredDetail"))
                                         .section(QStringLiteral("[#NewLine#]"), 0, 0);
        const qsizetype apart = detail.indexOf(notRecovered);
        ASSERT_GE(apart, 0) << detail.toStdString();
        EXPECT_GT(detail.indexOf(QStringLiteral("Screen Capture 3.mp4"), apart), apart) << detail.toStdString();
        if (run == 0) {
            // The first launch recovered the other one.
            EXPECT_EQ(alerts.first()->messageText(), Lang::LangWithKeys(QStringLiteral("Record:RecordingsRecovered")));
            EXPECT_LT(detail.indexOf(QStringLiteral("Screen Capture 2.mp4")), apart) << detail.toStdString();
            EXPECT_TRUE(mediaprobe::probe(recovers).ok);
        } else {
            EXPECT_EQ(alerts.first()->messageText(), Lang::LangWithKeys(QStringLiteral("Record:RecordingsNotRecovered")));
            EXPECT_FALSE(detail.contains(QStringLiteral("Screen Capture 2.mp4"))) << detail.toStdString();
        }
    }
}

TEST_F(LaunchRecoveryTest, TheFoldersAreTheRecordingsFolderAndThoseOfListedFilesEachOnce)
{
    QDir().mkpath(QDir(m_folder).filePath(QStringLiteral("sub")));
    const QString link = QDir(testenv::home()).filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(m_elsewhere, link));
    const QStringList folders = LaunchRecovery::foldersToSearch(
        m_folder + QStringLiteral("/"),
        {QDir(m_folder).filePath(QStringLiteral("a.mp4")), QDir(m_folder).filePath(QStringLiteral("sub/../b.mp4")),
         QDir(m_elsewhere).filePath(QStringLiteral("c.mp4")), link + QStringLiteral("/d.mp4"),
         QDir(testenv::home()).filePath(QStringLiteral("gone/e.mp4")), QString()});
    EXPECT_EQ(folders, (QStringList{QDir::cleanPath(m_folder), QDir::cleanPath(m_elsewhere)}));
    // A recordings folder that is gone is no folder to search.
    EXPECT_TRUE(LaunchRecovery::foldersToSearch(QDir(testenv::home()).filePath(QStringLiteral("none")), {}).isEmpty());
}

} // namespace
