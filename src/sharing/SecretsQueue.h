#pragma once
// The one queue on which sharing's keyring work runs: look-ups, stores and
// sign-outs, one at a time in the order asked, never on the main thread (a
// locked keyring may wait for the user for up to 30 s). A look-up queued
// after a store or a sign-out sees its outcome.
//
// Thread-safe: run() and ask() from any thread; ask() answers on the main
// queue.

#include "platform/DispatchQueue.h"

#include <functional>
#include <memory>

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

} // namespace SecretsQueue
