#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for tests: answers each GET with the
// response set for its path (404 otherwise), one connection at a time, on a
// thread of its own.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    bool isListening() const { return m_listenFd >= 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    QString url(const QString& path) const;

    void setResponse(const QString& path, int status, const QByteArray& body);
    int requestCount() const { return m_requests.load(); }
    // The User-Agent header of the last request ("" when it sent none).
    QByteArray lastUserAgent();

private:
    void serve();
    void answer(int client);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex; // guards m_responses and m_lastUserAgent
    std::map<std::string, std::pair<int, QByteArray>> m_responses;
    QByteArray m_lastUserAgent;
    std::thread m_thread;
};

} // namespace testsupport
