#pragma once
// Plays the user's browser in a sign-in: fetches the sign-in page, which
// answers with a redirect, and follows it into the program's loopback
// listener, on a thread of its own as a real browser would. A forged answer
// with another state goes first; the program must refuse it.

#include "platform/HttpClient.h"

#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

namespace testsupport {

struct FakeBrowser {
    std::mutex mutex; // guards visits and lastAddress
    std::vector<std::future<void>> visits;
    QString lastAddress;
    std::atomic<int> forgedStatus{0};
    std::atomic<int> answerStatus{0};

    std::function<bool(const QString&)> opener()
    {
        return [this](const QString& address) {
            std::lock_guard lock(mutex);
            lastAddress = address;
            visits.push_back(std::async(std::launch::async, [this, address] {
                namespace Http = platform::HttpClient;
                Http::Request page;
                page.url = address;
                page.followRedirects = false;
                const Http::Response redirect = Http::send(page);
                const QUrl back(QString::fromUtf8(redirect.header("location")));
                QUrl forged = back;
                QUrlQuery query(forged);
                query.removeAllQueryItems(QStringLiteral("state"));
                query.addQueryItem(QStringLiteral("state"), QStringLiteral("forged"));
                forged.setQuery(query);
                forgedStatus = int(Http::get(forged.toString(QUrl::FullyEncoded)).status);
                answerStatus = int(Http::get(back.toString(QUrl::FullyEncoded)).status);
            }));
            return true;
        };
    }
    size_t visitCount()
    {
        std::lock_guard lock(mutex);
        return visits.size();
    }
    void finish()
    {
        std::lock_guard lock(mutex);
        for (auto& visit : visits)
            visit.wait();
    }
};

} // namespace testsupport
