/*
 * Polls instead of blocking: whenSettled queues a marker job behind the pending keyring work, and
 * look() re-arms a single-shot timer until the marker has answered and both upload counts are
 * zero, or until the limit has passed. The shared Wait carries the state from look to look, kept
 * alive by the pending timer and the marker's answer.
 */
#include "sharing/SharingAtQuit.h"

#include "sharing/CommUpload.h"
#include "sharing/SecretsQueue.h"

#include "platform/FtpUploader.h"
#include "shared/CommLog.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace SharingAtQuit {
namespace {

constexpr int kLookEveryMs = 50;

struct Wait {
    std::function<void(bool)> settled;
    QElapsedTimer waited;
    int limitMs = kLimitMs;
    bool keyringDone = false;
};

bool uploadsEnded()
{
    return CommUpload::runningUploads() == 0 && platform::FtpUploader::runningTransfers() == 0;
}

void look(const std::shared_ptr<Wait>& wait)
{
    // Tested before the limit, so work that ended just as the limit passed still counts as in
    // time.
    if (wait->keyringDone && uploadsEnded()) {
        wait->settled(true);
        return;
    }
    if (wait->waited.elapsed() >= wait->limitMs) {
        CommLog::E(QStringLiteral("quitting with sharing still at work: keyring %1, video uploads %2, FTP transfers %3")
                       .arg(wait->keyringDone ? QStringLiteral("done") : QStringLiteral("busy"))
                       .arg(CommUpload::runningUploads())
                       .arg(platform::FtpUploader::runningTransfers()));
        wait->settled(false);
        return;
    }
    // The timer is re-armed only when neither branch above returned, so settled is called once.
    QTimer::singleShot(kLookEveryMs, [wait] { look(wait); });
}

} // namespace

void whenSettled(std::function<void(bool)> settled, int limitMs)
{
    auto wait = std::make_shared<Wait>();
    wait->settled = std::move(settled);
    wait->limitMs = limitMs;
    wait->waited.start();
    // Runs after everything queued before it; its answer comes after theirs.
    SecretsQueue::ask<bool>([] { return true; }, [wait](const bool&) { wait->keyringDone = true; });
    look(wait);
}

} // namespace SharingAtQuit
