#pragma once
// The one queue on which sharing's keyring work runs: look-ups, stores and
// sign-outs, one at a time in the order asked, never on the main thread (a
// locked keyring may wait for the user for up to 30 s). A look-up queued
// after a store or a sign-out sees its outcome.
//
// Threading: run(), ask() and askAndWait() from any thread; ask() answers
// on the main queue. askAndWait() is for other worker threads (never the
// main thread, never the queue's own).

#include "platform/DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace SecretsQueue {

platform::SerialQueue& queue();

inline void run(std::function<void()> work)
{
    queue().async(std::move(work));
}

// `work` on the queue, then `answer` with its result on the main queue.
template <typename Result>
void ask(std::function<Result()> work, std::function<void(const Result&)> answer)
{
    queue().async([work = std::move(work), answer = std::move(answer)] {
        auto result = std::make_shared<Result>(work());
        platform::MainQueue::async([answer, result] { answer(*result); });
    });
}

// `work` on the queue, waited for by the calling thread until it has run,
// or until `cancelled` is set: then nothing (the work still runs in its
// turn, and its result is dropped).
template <typename Result>
std::optional<Result> askAndWait(std::function<Result()> work, const std::atomic<bool>& cancelled)
{
    struct Answer {
        std::mutex mutex; // guards result
        std::condition_variable ready;
        std::optional<Result> result;
    };
    auto answer = std::make_shared<Answer>();
    queue().async([work = std::move(work), answer] {
        Result result = work();
        std::lock_guard lock(answer->mutex);
        answer->result = std::move(result);
        answer->ready.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    // `cancelled` is set without a word to this wait: it is looked at often.
    while (!answer->result && !cancelled)
        answer->ready.wait_for(lock, std::chrono::milliseconds(50));
    return answer->result;
}

} // namespace SecretsQueue
