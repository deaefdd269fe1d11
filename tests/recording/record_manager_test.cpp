// The recording coordinator's own logic over fake recorders: the state
// sequence and its notifications, whole-second durations, the one restart
// after a writer error, refused starts while a recording finishes, and a stop
// with nothing started. No sound server and no display are involved (audio
// source 0).

#include "platform/NotificationCenter.h"
#include "recording/RecordManager.h"
#include "recording/ZTAVRecorder.h"
#include "shared/AppSettings.h"
#include "shared/ToolSystem.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// A recorder that "records" by creating its file, and reports what the test
// tells it to, from the thread the test chooses.
class FakeRecorder : public ZTAVRecorder {
public:
    // Read only inside startRecording, and copied from failNextStart when the recorder is made, so
    // a test has to choose it before the start.
    bool failStart = false;
    // A stop that finishes the file at once, before returning (as a recorder
    // whose writer never started may).
    bool finishesWhenStopped = false;
    // Atomic because the test sets it while the manager's duration thread may be reading it.
    std::atomic<double> duration{0.0};

    // Creates a real file at the given path, because the tests check on disk what was kept,
    // deleted or left alone. A refused start is counted too, but sets no output URL and creates
    // nothing.
    bool startRecording(const QUrl& fileURL, platform::Error* error) override
    {
        ++starts;
        if (failStart) {
            // Code 7 belongs to no manager error: the failed-start test looks for it to see that
            // the recorder's own error comes through unchanged.
            platform::setError(error, platform::Error::make(QStringLiteral("FakeDomain"), 7,
                                                            QStringLiteral("cannot start")));
            return false;
        }
        setOutputFileURL(fileURL);
        QFile file(fileURL.toLocalFile());
        file.open(QIODevice::WriteOnly);
        file.write("fake");
        m_recording = true;
        return true;
    }
    void pauseRecording() override { setPausedFlag(true); }
    void resumeRecording() override { setPausedFlag(false); }
    // The finish comes last, after the flag is cleared and the stop is counted, and runs on the
    // caller's thread. With finishesWhenStopped set, the manager therefore gets the finish reports
    // while it is still inside its own call to this method.
    void stopRecording() override
    {
        m_recording = false;
        ++stops;
        if (finishesWhenStopped)
            finish();
    }
    // A paused recorder does not count as recording, though m_recording stays set until the stop.
    bool isRecording() const override { return m_recording.load() && !isPaused(); }
    double recordingDuration() const override { return duration.load(); }

    // What the writer's completion thread would send.
    void finish()
    {
        // With no delegate set nothing is sent, so a test may call this on a recorder that has
        // already been replaced.
        if (auto* d = delegate()) {
            // The Finishing status goes out before the file path, and both go to the delegate read
            // once above. The first test counts on this pair giving exactly one status and one
            // finish.
            d->AVRecorderUpdateRecorderStatus(this, statusCode(RecorderStatus::Finishing), {});
            d->AVRecorderDidFinishRecorderWithOutputFilePath(this, outputFileURL().toLocalFile());
        }
    }
    // A finish that did not end in a clean file (RecorderFinishError).
    void finishWithError(qint64 code)
    {
        // The error lives in this call only. It is handed on as a pointer, so a receiver that
        // wants it later has to copy it.
        const platform::Error error =
            platform::Error::make(QString::fromLatin1(kAVRecorderErrorDomainKey), code, QStringLiteral("disk trouble"));
        if (auto* d = delegate()) {
            d->AVRecorderUpdateRecorderStatus(this, statusCode(RecorderStatus::Finishing), {});
            d->AVRecorderDidFinishRecorderWithOutputFilePath(this, outputFileURL().toLocalFile(), &error);
        }
    }
    // The reason travels in the info map under the error domain key, not in the status code. The
    // manager tells a failure it acts on from one it drops by that value.
    void writerError(const char* reason)
    {
        if (auto* d = delegate())
            d->AVRecorderUpdateRecorderStatus(
                this, statusCode(RecorderStatus::WriterError),
                QVariantMap{{QString::fromLatin1(kAVRecorderErrorDomainKey), QString::fromLatin1(reason)}});
    }
    void status(qint64 code)
    {
        if (auto* d = delegate())
            d->AVRecorderUpdateRecorderStatus(this, code, {});
    }

    std::atomic<int> starts{0};
    // Lets a test see that a failed recorder was stopped exactly once when it was replaced.
    std::atomic<int> stops{0};

private:
    std::atomic<bool> m_recording{false};
};

// One finish report, copied so that it can be checked after the callback has returned. An empty
// error means that the manager passed a null pointer.
struct Finish {
    QUrl url;
    double duration;
    bool open;
    std::optional<platform::Error> error;
};

// Collects what the manager reports. The lists are locked because reports may come from a thread
// other than the test's. The mutex is not recursive and a report can arrive inside finish() or
// stopRecord(), so a test must not hold it across those calls.
class RecordingDelegate : public RecorderManagerDelegate {
public:
    void RecorderManagerUpdateRecordingStatus(RecordManager*, const QString& path, qint64 status,
                                              const QVariantMap&) override
    {
        std::lock_guard lock(mutex);
        statuses.push_back({path, status});
    }
    void RecorderManagerDidFinishRecordingToOutputAtURL(RecordManager*, const QUrl& url, double duration, bool open,
                                                        const platform::Error* error) override
    {
        std::lock_guard lock(mutex);
        // The error is copied out of the pointer, which need not outlive this callback.
        finishes.push_back({url, duration, open, error ? std::optional(*error) : std::nullopt});
    }
    // The answer decides whether a finished file stays: with keep false the manager deletes it and
    // reports no finish.
    bool RecorderManagerRecordFileIsNeedSave() override { return keep; }

    std::mutex mutex; // guards the lists
    std::vector<std::pair<QString, qint64>> statuses;
    std::vector<Finish> finishes;
    bool keep = true;
};

// Every "UpdateRecordingState" as (state, duration), and a wait for one.
class StateLog {
public:
    StateLog()
        : m_observer(QString::fromLatin1(kUpdateRecordingStateNotification), [this](const platform::Notification& n) {
            std::lock_guard lock(m_mutex);
            m_posts.push_back({n.userInfo.value(QString::fromLatin1(kRecordStateKey)).toLongLong(),
                               n.userInfo.value(QString::fromLatin1(kRecordDurationKey)).toDouble()});
            m_changed.notify_all();
        })
    {
    }
    // Returns a copy, so the caller can walk through it while the duration thread goes on posting.
    std::vector<std::pair<qint64, double>> posts()
    {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }
    // Waits (generously) until a post matches.
    bool waitFor(const std::function<bool(qint64, double)>& match)
    {
        // The predicate looks at the whole list before it first sleeps, so a post that came before
        // this call counts as well. After ten seconds without a match the result is false.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& [state, duration] : m_posts)
                if (match(state, duration))
                    return true;
            return false;
        });
    }
    // Forgets the earlier posts but keeps listening, so that each case of a table sees only its
    // own.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_posts.clear();
    }

private:
    std::mutex m_mutex; // guards m_posts
    std::condition_variable m_changed;
    std::vector<std::pair<qint64, double>> m_posts;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // observer starts after the mutex, condition and list its callback uses, and is gone before
    // them.
    platform::ScopedObserver m_observer;
};

// Runs what is queued on the main queue now.
void drainMainQueue()
{
    // Several passes, because handling one event may queue another. The count is fixed, so this
    // also ends when events keep coming; it is meant for checks that something did not happen.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the main queue until the condition holds.
bool spinUntil(const std::function<bool()>& condition)
{
    // The condition is tested before each pass, so one that already holds runs no events at all.
    // Otherwise there are up to 2000 rounds with a sleep of 2 ms each, at least 4 seconds before
    // giving up.
    for (int i = 0; i < 2000 && !condition(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    // Asked once more, since the last round may have made it true. Conditions run on the calling
    // thread, so one that locks delegate.mutex needs a caller that does not hold it.
    return condition();
}

// Gives each test a manager whose recorders are fakes made on demand. Every fake stays in the
// recorders list, so a test can drive one that the manager has already let go.
class RecordManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These settings are static and outlive a test, so they are set again before each one; the
        // test of a stop with nothing started leaves the audio device at 1.
        AppSettings::setSelectedAudioDevice(0);
        AppSettings::setBoolBeepOnStartOrStopRecord(false);
        folder = QDir(testenv::home()).filePath(QStringLiteral("Movies"));
        QDir().mkpath(folder);
        // The first function makes the recorder, the second supplies none, and the third counts
        // how often the manager hands one back.
        manager = std::make_unique<RecordManager>(RecordManager::RecorderSource{
            [this]() -> std::shared_ptr<ZTAVRecorder> {
                if (noRecorder)
                    return nullptr;
                auto recorder = std::make_shared<FakeRecorder>();
                // The flags are copied into the recorder here. Changing failNextStart,
                // finishWhenStopped or nextDuration afterwards affects only the next recorder,
                // including one made for a restart; a living one is changed through last().
                recorder->failStart = failNextStart;
                recorder->finishesWhenStopped = finishWhenStopped;
                recorder->duration = nextDuration;
                recorders.push_back(recorder);
                return recorder;
            },
            [] { return nullptr; },
            [this](ZTAVRecorder*) { ++releases; }});
        manager->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The manager goes first, then the queue is run while the delegate and the recorders still
        // exist. Work left in the queue would otherwise reach the next test.
        manager.reset();
        drainMainQueue();
    }

    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(QDir(folder).filePath(name)); }
    // Needs at least one recorder, since back() on an empty vector is undefined. After a restart
    // this is the new recorder, so tests that still need the old one keep their own pointer to it.
    FakeRecorder& last() { return *recorders.back(); }

    QString folder;
    RecordingDelegate delegate;
    StateLog states;
    std::vector<std::shared_ptr<FakeRecorder>> recorders;
    std::unique_ptr<RecordManager> manager;
    bool noRecorder = false;
    bool failNextStart = false;
    bool finishWhenStopped = false;
    double nextDuration = 0.0;
    int releases = 0;
};

// Follows one recording from idle to its finish report. The stop alone reports no file: the finish
// reaches the delegate only once the recorder has sent its own.
TEST_F(RecordManagerTest, GoesThroughRecordingPausedStoppedAndReportsTheFile)
{
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Idle);
    const QUrl url = fileURL(QStringLiteral("Screen Capture 1.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(10, 20, 300, 200), false));
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Recording);
    EXPECT_TRUE(manager->isRecroding());
    EXPECT_FALSE(manager->isPrepareRecording());
    EXPECT_EQ(manager->outputURL(), url);
    EXPECT_TRUE(ToolSystem::isRecordingActive());
    EXPECT_EQ(AppSettings::getLastRecordType(), RecordType::Region);
    // The duration thread's first pass posts state 1 at once.
    ASSERT_TRUE(states.waitFor([](qint64 s, double d) { return s == stateCode(RecordingState::Recording) && d == 0.0; }));

    // The wait above has seen the first Recording post by now. Without it, the pause could be
    // posted before the duration thread's first pass and the order checked below would not be
    // fixed.
    manager->pauseRecord();
    EXPECT_TRUE(manager->isPaused());
    manager->resumeRecord();
    manager->resumeRecord(); // nothing paused: nothing posted
    manager->stopRecord();
    EXPECT_FALSE(ToolSystem::isRecordingActive());
    EXPECT_EQ(last().stops.load(), 1);

    // The posts from the main thread come in order, after the first pass.
    std::vector<qint64> changes;
    // The duration thread may post Recording any number of times, so runs of the same state are
    // folded into one: Recording, Recording, Paused, Recording, Stopped becomes Recording, Paused,
    // Recording, Stopped.
    for (const auto& [state, duration] : states.posts())
        if (changes.empty() || changes.back() != state)
            changes.push_back(state);
    EXPECT_EQ(changes, (std::vector<qint64>{stateCode(RecordingState::Recording), stateCode(RecordingState::Paused),
                                            stateCode(RecordingState::Recording), stateCode(RecordingState::Stopped)}));
    EXPECT_EQ(states.posts().back().first, stateCode(RecordingState::Stopped));

    last().status(statusCode(RecorderStatus::Started)); // never passed on
    last().finish();
    {
        std::lock_guard lock(delegate.mutex);
        // A single status shows that the Started one was filtered out and only Finishing got
        // through.
        ASSERT_EQ(delegate.statuses.size(), 1u);
        EXPECT_EQ(delegate.statuses[0].first, url.toLocalFile());
        EXPECT_EQ(delegate.statuses[0].second, statusCode(RecorderStatus::Finishing));
        ASSERT_EQ(delegate.finishes.size(), 1u);
        EXPECT_EQ(delegate.finishes[0].url, url);
        EXPECT_TRUE(delegate.finishes[0].open);
        EXPECT_FALSE(delegate.finishes[0].error);
    }
    // The recorder is handed back once for the whole recording, and no earlier call in this test
    // is allowed to add to the count.
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(manager->isRecroding());
    EXPECT_FALSE(manager->isFinishingPreviousRecording());
}

// Durations are cut, not rounded: 12.9 is posted as 12.0 and 14.2 is reported as 14.0. Only
// currentRecordSeconds() gives the recorder's exact value.
TEST_F(RecordManagerTest, PostsAndReportsWholeSeconds)
{
    // Has to be set before the start, because the duration thread's first pass reads it at once.
    nextDuration = 12.9;
    ASSERT_TRUE(manager->startRegionRecord(fileURL(QStringLiteral("a.mp4")), QRectF(0, 0, 100, 100), true));
    ASSERT_TRUE(states.waitFor([](qint64 s, double d) { return s == stateCode(RecordingState::Recording) && d == 12.0; }));
    EXPECT_DOUBLE_EQ(manager->currentRecordSeconds(), 12.9);
    // The last argument was true here, which is remembered as FullScreen; the first test passed
    // false and got Region.
    EXPECT_EQ(AppSettings::getLastRecordType(), RecordType::FullScreen);
    manager->stopRecord();
    // The finish reports what the file holds, not the duration thread's last
    // pass, which may be up to a second old.
    last().duration = 14.2;
    last().finish();
    std::lock_guard lock(delegate.mutex);
    ASSERT_EQ(delegate.finishes.size(), 1u);
    EXPECT_EQ(delegate.finishes[0].duration, 14.0);
}

// Walks through the whole error path: an unknown reason is ignored, the first real failure brings
// a second recorder, and the next one ends the recording with an error.
TEST_F(RecordManagerTest, RestartsOnceAfterAWriterErrorThenFailsWithAnError)
{
    const QUrl url = fileURL(QStringLiteral("restart.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 640, 480), true));
    // A pointer of its own, because recorders.back() becomes the replacement after the restart.
    auto first = recorders.back();

    // A status 0 with another value is dropped.
    first->writerError("AVRecorder.error.Unknown");
    // The queue has to run before checking that nothing happened; otherwise the check could pass
    // just because the report had not been handled yet.
    drainMainQueue();
    EXPECT_EQ(recorders.size(), 1u);

    first->writerError(kAVRecorderErrorInitFailed);
    first->writerError(kAVRecorderErrorInitFailed); // a repeat of the same failure restarts nothing more
    // A wait, since the restart need not be done when writerError() returns.
    ASSERT_TRUE(spinUntil([&] { return recorders.size() == 2; }));
    // The repeated failure may still be queued when the second recorder appears. Running the queue
    // again gives a wrong third one the chance to show up.
    drainMainQueue();
    ASSERT_EQ(recorders.size(), 2u);
    EXPECT_EQ(first->stops.load(), 1);
    EXPECT_TRUE(recorders.back()->isRecording());
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Recording);
    // The restart writes to a new free name, never where the first one wrote.
    const QUrl restarted = fileURL(QStringLiteral("restart(1).mp4"));
    EXPECT_EQ(manager->outputURL(), restarted);
    EXPECT_EQ(recorders.back()->outputFileURL(), restarted);
    // The replaced recorder's late reports reach nobody: its start failed,
    // it wrote nothing.
    first->finish();
    drainMainQueue();
    {
        std::lock_guard lock(delegate.mutex);
        EXPECT_TRUE(delegate.statuses.empty());
        EXPECT_TRUE(delegate.finishes.empty());
    }

    // The single restart is used up, so this failure stops the recording although its reason
    // differs from the first.
    recorders.back()->writerError(kAVRecorderErrorWriteBufferDataFailed);
    ASSERT_TRUE(spinUntil([&] { return manager->currentRecordingState() == RecordingState::Stopped; }));
    EXPECT_EQ(recorders.size(), 2u);
    EXPECT_FALSE(ToolSystem::isRecordingActive());
    // The file it wrote up to the failure is kept and reported once finished.
    recorders.back()->finish();
    // The lambda takes the lock for each look and drops it on return, so the report can be stored
    // between two looks.
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(delegate.mutex);
        return !delegate.finishes.empty();
    }));
    {
        std::lock_guard lock(delegate.mutex);
        ASSERT_EQ(delegate.finishes.size(), 1u);
        EXPECT_EQ(delegate.finishes[0].url, restarted);
        EXPECT_FALSE(delegate.finishes[0].open);
        ASSERT_TRUE(delegate.finishes[0].error);
        // The fake finished without an error of its own. The code comes from the writer error that
        // the manager remembered until the finish arrived.
        EXPECT_EQ(delegate.finishes[0].error->code, RecordManagerErrorCode::WriterFailed);
        // Writer errors are dealt with inside the manager and must not show up among the statuses
        // the delegate sees.
        for (const auto& [path, status] : delegate.statuses)
            EXPECT_NE(status, statusCode(RecorderStatus::WriterError));
    }
    EXPECT_TRUE(QFileInfo::exists(restarted.toLocalFile()));
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Stopped);

    // The next recording works normally.
    ASSERT_TRUE(manager->startRegionRecord(fileURL(QStringLiteral("after.mp4")), QRectF(0, 0, 64, 64), true));
    EXPECT_EQ(recorders.size(), 3u);
    EXPECT_TRUE(recorders.back()->isRecording());
    manager->stopRecord();
    recorders.back()->finish();
    std::lock_guard lock(delegate.mutex);
    ASSERT_EQ(delegate.finishes.size(), 2u);
    // The failure of the recording before must not stick to this one.
    EXPECT_FALSE(delegate.finishes[1].error);
}

// Here the replaced recorder sends its finish from within stopRecording(). The manager therefore
// has to ignore it already at that moment; cutting it off after the stop returns would be too
// late.
TEST_F(RecordManagerTest, AReplacedRecorderThatFinishesWhileBeingStoppedReportsNothing)
{
    // Applies to both recorders of this test, as the replacement is made with the same flag.
    finishWhenStopped = true;
    const QUrl url = fileURL(QStringLiteral("restart-now.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 640, 480), true));
    recorders.back()->writerError(kAVRecorderErrorInitFailed);
    ASSERT_TRUE(spinUntil([&] { return recorders.size() == 2; }));
    drainMainQueue();
    {
        std::lock_guard lock(delegate.mutex);
        EXPECT_TRUE(delegate.finishes.empty()) << "the partial file of the replaced recorder was reported";
        EXPECT_TRUE(delegate.statuses.empty());
    }
    EXPECT_TRUE(recorders.back()->isRecording());
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Recording);

    manager->stopRecord(); // the restarted recorder finishes inside its stop
    drainMainQueue();
    std::lock_guard lock(delegate.mutex);
    ASSERT_EQ(delegate.finishes.size(), 1u);
    EXPECT_EQ(delegate.finishes[0].url, fileURL(QStringLiteral("restart-now(1).mp4")));
    EXPECT_FALSE(delegate.finishes[0].error);
    // A finish that arrives during the stop counts as well, so the manager must not go on waiting
    // for another one.
    EXPECT_FALSE(manager->isFinishingPreviousRecording());
}

// Differs from a failed init in the reason: after WriteBufferDataFailed the first file holds
// something, so its late finish is reported rather than dropped. One recording then ends in two
// reports, first the part with an error, then the rest without.
TEST_F(RecordManagerTest, APartWrittenBeforeAWriterErrorIsKeptAndTheRestartGoesToANewName)
{
    const QUrl url = fileURL(QStringLiteral("Screen Capture 1.mp4"));
    // The numbered video name has to be free, so that only the m4a placed next can make the
    // restart skip it.
    QFile::remove(QDir(folder).filePath(QStringLiteral("Screen Capture 1(1).mp4")));
    // A track left beside the first free name: the restart takes the next one.
    QFile(QDir(folder).filePath(QStringLiteral("Screen Capture 1(1).m4a"))).open(QIODevice::WriteOnly);
    nextDuration = 31.4;
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 640, 480), true));
    ASSERT_TRUE(states.waitFor([](qint64 s, double d) { return s == stateCode(RecordingState::Recording) && d == 31.0; }));
    auto first = recorders.back();
    first->writerError(kAVRecorderErrorWriteBufferDataFailed);
    ASSERT_TRUE(spinUntil([&] { return recorders.size() == 2; }));
    // Number 1 is free as an mp4 but taken as an m4a, and a name has to be free for both, so the
    // restart lands on 2.
    const QUrl restarted = fileURL(QStringLiteral("Screen Capture 1(2).mp4"));
    EXPECT_EQ(recorders.back()->outputFileURL(), restarted);
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Recording);

    // The first part: kept where it was, reported with the error while the
    // recording goes on.
    first->finish();
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard lock(delegate.mutex);
        return delegate.finishes.size() == 1;
    }));
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
    // The finish of the old part must not be taken for the end of the running recording.
    EXPECT_TRUE(manager->isRecroding());
    {
        std::lock_guard lock(delegate.mutex);
        EXPECT_EQ(delegate.finishes[0].url, url);
        // 31.4 seconds in the first recorder, cut to whole seconds.
        EXPECT_EQ(delegate.finishes[0].duration, 31.0);
        EXPECT_FALSE(delegate.finishes[0].open);
        ASSERT_TRUE(delegate.finishes[0].error);
        EXPECT_EQ(delegate.finishes[0].error->code, RecordManagerErrorCode::WriterFailed);
    }

    // The second: a normal finish at the stop. Both files are there.
    manager->stopRecord();
    recorders.back()->finish();
    std::lock_guard lock(delegate.mutex);
    ASSERT_EQ(delegate.finishes.size(), 2u);
    EXPECT_EQ(delegate.finishes[1].url, restarted);
    EXPECT_FALSE(delegate.finishes[1].error);
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(restarted.toLocalFile()));
}

TEST_F(RecordManagerTest, TheReplacedRecorderCannotTouchTheRestartedRecording)
{
    // Its start failed and left no file, so its name is free again: the
    // restart still takes another, and the late finish of the first one
    // (which removes a file without video at its own path) cannot reach it.
    const QUrl url = fileURL(QStringLiteral("race.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 640, 480), true));
    auto first = recorders.back();
    // The fake creates its file at every successful start, so the file is removed by hand to act
    // out a start that left none.
    QFile::remove(url.toLocalFile());
    first->writerError(kAVRecorderErrorInitFailed);
    ASSERT_TRUE(spinUntil([&] { return recorders.size() == 2; }));
    const QUrl restarted = recorders.back()->outputFileURL();
    EXPECT_NE(restarted, url);
    EXPECT_TRUE(QFileInfo::exists(restarted.toLocalFile()));
    // Also done by hand, as the fake's finish() deletes nothing itself.
    QFile::remove(first->outputFileURL().toLocalFile());
    first->finish();
    drainMainQueue();
    EXPECT_TRUE(QFileInfo::exists(restarted.toLocalFile()));
    manager->stopRecord();
    recorders.back()->finish();
    std::lock_guard lock(delegate.mutex);
    // Only the restarted recording is reported; the finish of the first recorder is dropped
    // because its init failed.
    ASSERT_EQ(delegate.finishes.size(), 1u);
    EXPECT_EQ(delegate.finishes[0].url, restarted);
}

// Each way a recorder can end badly has its own manager code. The cases share one manager, so each
// also has to leave it ready for the next start.
TEST_F(RecordManagerTest, AFinishThatFailedIsAnErrorAndTheFileIsKept)
{
    struct Case {
        const char* name;
        qint64 finishError;
        qint64 expectedCode;
    };
    const Case cases[] = {
        {"not completed", RecorderFinishError::Unfinished, RecordManagerErrorCode::FinishFailed},
        {"stopped early", RecorderFinishError::StoppedEarly, RecordManagerErrorCode::WriterFailed},
        {"nothing kept", RecorderFinishError::NothingKept, RecordManagerErrorCode::NothingRecorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = fileURL(QStringLiteral("%1.mp4").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 64, 64), false));
        manager->stopRecord();
        last().finishWithError(c.finishError);
        // The lock ends with each round of the loop. Held any longer, it would block the next
        // finish, which stores its report under the same mutex.
        std::lock_guard lock(delegate.mutex);
        ASSERT_FALSE(delegate.finishes.empty());
        // Reports add up over the cases, so the last one belongs to this case. The reference stays
        // valid only while nothing is added, which the lock ensures.
        const Finish& finish = delegate.finishes.back();
        EXPECT_EQ(finish.url, url);
        EXPECT_FALSE(finish.open) << "a file that did not end cleanly is not opened";
        ASSERT_TRUE(finish.error);
        EXPECT_EQ(finish.error->code, c.expectedCode);
        // The manager uses its own code but has to keep the recorder's text, so that the cause is
        // not lost.
        EXPECT_TRUE(finish.error->localizedDescription().contains(QStringLiteral("disk trouble")));
        EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
        EXPECT_FALSE(manager->isFinishingPreviousRecording());
    }
}

TEST_F(RecordManagerTest, AFinishWithoutAFileIsReportedAsAFailure)
{
    const QUrl url = fileURL(QStringLiteral("empty.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 64, 64), false));
    manager->stopRecord();
    QFile::remove(url.toLocalFile()); // what a writer without a single frame leaves
    // The recorder reports no error here, so the failure can only come from the manager noticing
    // that the file is gone.
    last().finish();
    std::lock_guard lock(delegate.mutex);
    ASSERT_EQ(delegate.finishes.size(), 1u);
    ASSERT_TRUE(delegate.finishes[0].error);
    EXPECT_EQ(delegate.finishes[0].error->code, RecordManagerErrorCode::NothingRecorded);
}

// A start is refused twice with the same code, first while a recording runs and then between its
// stop and its finish. Only the finish opens the way again.
TEST_F(RecordManagerTest, RefusesAStartUntilThePreviousRecordingIsFinished)
{
    ASSERT_TRUE(manager->startRegionRecord(fileURL(QStringLiteral("one.mp4")), QRectF(0, 0, 64, 64), true));
    platform::Error running;
    EXPECT_FALSE(manager->startRegionRecord(fileURL(QStringLiteral("two.mp4")), QRectF(0, 0, 64, 64), true, &running));
    EXPECT_EQ(running.code, RecordManagerErrorCode::Busy);
    manager->stopRecord();
    EXPECT_TRUE(manager->isFinishingPreviousRecording());

    platform::Error error;
    EXPECT_FALSE(manager->startRegionRecord(fileURL(QStringLiteral("two.mp4")), QRectF(0, 0, 64, 64), true, &error));
    EXPECT_EQ(error.domain, QString::fromLatin1(kRecordManagerErrorDomain));
    EXPECT_EQ(error.code, RecordManagerErrorCode::Busy);
    // A refused start must not even ask for a recorder.
    EXPECT_EQ(recorders.size(), 1u);
    EXPECT_EQ(manager->currentRecordingState(), RecordingState::Stopped);

    // The next start follows directly, with no run of the queue between, so the manager has to be
    // free by the time finish() returns.
    recorders.back()->finish();
    EXPECT_TRUE(manager->startRegionRecord(fileURL(QStringLiteral("two.mp4")), QRectF(0, 0, 64, 64), true));
    manager->stopRecord();
    recorders.back()->finish();
}

TEST_F(RecordManagerTest, AStopWithNothingStartedPostsStoppedAndTouchesNothing)
{
    AppSettings::setSelectedAudioDevice(1); // system sound: still no routing to undo
    manager->stopRecord();
    // No duration thread was started, so the one Stopped post is all there is.
    ASSERT_EQ(states.posts().size(), 1u);
    EXPECT_EQ(states.posts()[0].first, stateCode(RecordingState::Stopped));
    EXPECT_TRUE(recorders.empty());
    EXPECT_FALSE(ToolSystem::isRecordingActive());
    std::lock_guard lock(delegate.mutex);
    EXPECT_TRUE(delegate.statuses.empty());
    EXPECT_TRUE(delegate.finishes.empty());
}

// A start can fail in three places: no recorder to be had, a recorder that refuses, and a folder
// that is not there. None of them may post a state or leave the manager busy.
TEST_F(RecordManagerTest, AFailedStartChangesNoStateAndHoldsNothingBack)
{
    struct Case {
        const char* name;
        bool noRecorder;
        bool failStart;
        bool unwritableFolder;
        qint64 expectedCode; // 0: the recorder's own error
    };
    const Case cases[] = {
        {"no recorder", true, false, false, RecordManagerErrorCode::NoRecorder},
        {"recorder refuses", false, true, false, 7},
        {"folder missing", false, false, true, RecordManagerErrorCode::FolderNotWritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are set in every round, so a case cannot inherit the cause of the one before
        // it.
        noRecorder = c.noRecorder;
        failNextStart = c.failStart;
        // The folder "nope" is not created by this test, so the path has no parent to write into.
        const QUrl url = c.unwritableFolder ? QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("nope/x.mp4")))
                                            : fileURL(QStringLiteral("fail.mp4"));
        states.clear();
        platform::Error error;
        EXPECT_FALSE(manager->startRegionRecord(url, QRectF(0, 0, 64, 64), false, &error));
        EXPECT_EQ(error.code, c.expectedCode);
        EXPECT_EQ(manager->currentRecordingState(), RecordingState::Idle);
        EXPECT_FALSE(manager->isPrepareRecording());
        EXPECT_FALSE(manager->isFinishingPreviousRecording());
        EXPECT_TRUE(states.posts().empty());
    }
    // Cleared here so that the final start does not depend on which case stands last in the table.
    noRecorder = false;
    failNextStart = false;
    EXPECT_TRUE(manager->startRegionRecord(fileURL(QStringLiteral("ok.mp4")), QRectF(0, 0, 64, 64), false));
    manager->stopRecord();
    recorders.back()->finish();
}

TEST_F(RecordManagerTest, AFileTheDelegateDoesNotKeepIsDeletedAndNotReported)
{
    delegate.keep = false;
    const QUrl url = fileURL(QStringLiteral("discard.mp4"));
    ASSERT_TRUE(manager->startRegionRecord(url, QRectF(0, 0, 64, 64), false));
    manager->stopRecord();
    // Shows that the stop leaves the file alone: it is deleted only when the finish arrives and
    // the delegate has said no.
    ASSERT_TRUE(QFileInfo::exists(url.toLocalFile()));
    last().finish();
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
    std::lock_guard lock(delegate.mutex);
    EXPECT_TRUE(delegate.finishes.empty());
}

// A scheduled recording takes the same way to its finish; what differs here is the open flag,
// which is true after a normal start.
TEST_F(RecordManagerTest, AScheduledStartDoesNotOpenTheFileAfterwards)
{
    ASSERT_TRUE(manager->startScheduleTaskRegionRecord(fileURL(QStringLiteral("task.mp4")), QRectF(0, 0, 64, 64)));
    manager->stopRecord();
    last().finish();
    std::lock_guard lock(delegate.mutex);
    ASSERT_EQ(delegate.finishes.size(), 1u);
    EXPECT_FALSE(delegate.finishes[0].open);
}

// What may stand where a start asks to record, and the name it records to.
struct TakenCase {
    const char* name;
    const char* requested;
    // Puts the obstacle into the folder just before the start. Earlier obstacles and recordings
    // stay there, so a case may build on what a previous one left.
    std::function<void(const QString& folder)> place;
    const char* recordsTo;
};

// The cases run in order in one folder. The taken numbered name needs take.mp4 from the first
// case: with take(1).mp4 taken too, the recording goes to take(2).mp4. A trailing slash is dropped
// and a missing extension added, so "t3/" becomes t3.mp4 beside the folder t3.
TEST_F(RecordManagerTest, AStartNeverReplacesWhatStandsAtItsPathAndTakesTheNextFreeName)
{
    // Lies outside the recording folder and has known contents, so a recording written through the
    // link would show.
    const QString outside = QDir(testenv::home()).filePath(QStringLiteral("elsewhere.mp4"));
    testfiles::writeFile(outside, "the link's target");
    const TakenCase cases[] = {
        {"a file", "take.mp4", [](const QString& f) { testfiles::writeFile(f + "/take.mp4", "kept"); }, "take(1).mp4"},
        {"a read-only file", "locked.mp4",
         [](const QString& f) {
             testfiles::writeFile(f + "/locked.mp4", "kept");
             // Made read-only after the write, since the file could not be written the other way
             // round.
             QFile::setPermissions(f + "/locked.mp4", QFile::ReadOwner);
         },
         "locked(1).mp4"},
        {"a link", "link.mp4", [&](const QString& f) { QFile::link(outside, f + "/link.mp4"); }, "link(1).mp4"},
        {"a dangling link", "dangling.mp4",
         [](const QString& f) { QFile::link(f + "/nowhere.mp4", f + "/dangling.mp4"); }, "dangling(1).mp4"},
        {"the microphone track's name", "talk.mp4", [](const QString& f) { testfiles::writeFile(f + "/talk.m4a", "kept"); },
         "talk(1).mp4"},
        {"a taken numbered name", "take.mp4", [](const QString& f) { testfiles::writeFile(f + "/take(1).mp4", "kept"); },
         "take(2).mp4"},
        {"a folder named with a slash", "t3/", [](const QString& f) { QDir(f).mkpath("t3"); }, "t3.mp4"},
        {"no extension", "notes", [](const QString&) {}, "notes.mp4"},
    };
    for (const TakenCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.place(folder);
        const QUrl requested = QUrl::fromLocalFile(QDir(folder).filePath(QString::fromLatin1(c.requested)));
        const QUrl expected = fileURL(QString::fromLatin1(c.recordsTo));
        ASSERT_TRUE(manager->startRegionRecord(requested, QRectF(0, 0, 64, 64), false));
        EXPECT_EQ(manager->outputURL(), expected);
        manager->stopRecord();
        last().finish();
        {
            std::lock_guard lock(delegate.mutex);
            ASSERT_FALSE(delegate.finishes.empty());
            EXPECT_EQ(delegate.finishes.back().url, expected);
        }
        // A start during the finish would be refused as busy. The lock is released before this
        // wait, as running the queue may bring in reports that need it.
        ASSERT_TRUE(spinUntil([&] { return !manager->isFinishingPreviousRecording(); }));
    }
    EXPECT_EQ(testfiles::readFile(folder + "/take.mp4"), "kept");
    // First a recording of the first case, then overwritten with "kept" by a later one. It would
    // read "fake" if that case had recorded over it.
    EXPECT_EQ(testfiles::readFile(folder + "/take(1).mp4"), "kept");
    EXPECT_EQ(testfiles::readFile(folder + "/locked.mp4"), "kept");
    EXPECT_EQ(testfiles::readFile(outside), "the link's target");
    // QFileInfo::exists() follows links and calls a dangling one missing, so its path can look
    // free. Recording through it would have created this target.
    EXPECT_FALSE(QFileInfo::exists(folder + "/nowhere.mp4"));
    EXPECT_EQ(testfiles::readFile(folder + "/talk.m4a"), "kept");
    EXPECT_TRUE(QFileInfo(folder + "/t3").isDir());
}

} // namespace
