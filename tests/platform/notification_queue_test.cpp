/*
 * Checks that notifications reach their observers synchronously on the thread that posts them, and
 * that queued tasks run in order on one thread other than the caller's. The observer tests post by
 * name, so what the callbacks wrote can be read once the post, or the join of the posting thread,
 * has returned. The serial queue tests need a sync, a draining destructor or a promise before they
 * look at results, and the main queue test needs a running event loop.
 */
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace platform;

TEST(NotificationCenter, DeliversByNameInOrderOnThePostingThread)
{
    NotificationCenter center;
    std::vector<QString> seen;
    std::thread::id observerThread;
    auto a = center.addObserver(QStringLiteral("UpdateRecordingState"), [&](const Notification& n) {
        seen.push_back(QStringLiteral("a:") + n.userInfo.value(QStringLiteral("RecordState")).toString());
        observerThread = std::this_thread::get_id();
    });
    center.addObserver(QStringLiteral("UpdateRecordingState"), [&](const Notification&) { seen.push_back(QStringLiteral("b")); });
    center.addObserver(QStringLiteral("Other"), [&](const Notification&) { seen.push_back(QStringLiteral("other")); });

    std::thread poster([&] { center.postNotification(QStringLiteral("UpdateRecordingState"), {}, {{QStringLiteral("RecordState"), 1}}); });
    // Taken before the join: a joined std::thread no longer has an id to compare with.
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("a:1"), QStringLiteral("b")}));
    EXPECT_EQ(observerThread, posterId);

    center.removeObserver(a);
    seen.clear();
    center.postNotification(QStringLiteral("UpdateRecordingState"));
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("b")});
}

TEST(NotificationCenter, ObserverMayRemoveAnotherWhileBeingCalled)
{
    NotificationCenter center;
    int secondCalls = 0;
    NotificationCenter::Token second = 0;
    // Captures the token by reference because it is assigned on the next line; by the time of the
    // post it names the second observer. The removal must count within the same post, so a list
    // copied at its start is not enough.
    center.addObserver(QStringLiteral("N"), [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver(QStringLiteral("N"), [&](const Notification&) { ++secondCalls; });
    center.postNotification(QStringLiteral("N"));
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ScopedObserverEndsWithItsScope)
{
    NotificationCenter center;
    int calls = 0;
    {
        ScopedObserver observer(QStringLiteral("N"), [&](const Notification&) { ++calls; }, center);
        center.postNotification(QStringLiteral("N"));
    }
    center.postNotification(QStringLiteral("N"));
    EXPECT_EQ(calls, 1);
}

TEST(SerialQueue, RunsTasksInOrderOnOneThread)
{
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        SerialQueue queue(QStringLiteral("videoRecord.queue"));
        for (int i = 0; i < 100; ++i)
            queue.async([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        int last = -1;
        // The sync task queues behind the hundred others and returns after it has run, so it sees
        // 99 as the last entry.
        queue.sync([&] { last = order.back(); });
        EXPECT_EQ(last, 99);
    } // the destructor drains the queue
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    for (auto id : threads)
        EXPECT_EQ(id, threads.front());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

// An owner whose last reference goes inside one of its queue's own tasks:
// the queue ends there, what was still queued runs first, on that thread,
// and no other thread (the pool, which is gone at exit) is needed for it.
TEST(SerialQueue, MayBeDestroyedFromItsOwnTask)
{
    struct Owner {
        std::vector<int>* ran = nullptr;
        SerialQueue queue{QStringLiteral("owner.queue")};
        // A destructor's body runs before its members are destroyed, so 0 is recorded before the
        // queue drains the third task: 1, 0, 2.
        ~Owner() { ran->push_back(0); }
    };
    std::vector<int> ran;
    std::thread::id queueThread;
    std::thread::id laterTaskThread;
    auto owner = std::make_shared<Owner>();
    owner->ran = &ran;
    std::promise<void> released;
    std::atomic<bool> go{false};
    // Holds the queue until the test has dropped its own reference. Without it the second task
    // could finish first, and the owner would then die on the test's thread.
    owner->queue.async([&] {
        while (!go.load())
            std::this_thread::yield();
    });
    owner->queue.async([&, self = owner] { queueThread = std::this_thread::get_id(); ran.push_back(1); });
    owner->queue.async([&] { laterTaskThread = std::this_thread::get_id(); ran.push_back(2); released.set_value(); });
    owner.reset(); // the second task holds the last reference
    go.store(true);
    ASSERT_EQ(released.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The owner's own clean-up comes first; its queue then runs what was left.
    EXPECT_EQ(ran, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(laterTaskThread, queueThread);
}

TEST(MainQueue, WorkFromAnotherThreadRunsOnTheMainThread)
{
    std::atomic<bool> ranOnMain{false};
    QEventLoop loop;
    std::thread worker([&] {
        EXPECT_FALSE(MainQueue::isMainThread());
        MainQueue::async([&] {
            ranOnMain = MainQueue::isMainThread();
            loop.quit();
        });
    });
    // Ends the loop after 5 s if the task never arrives, so the test fails instead of hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_TRUE(ranOnMain);
}
