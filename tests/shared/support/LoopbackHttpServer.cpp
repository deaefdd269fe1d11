/*
 * Serves canned HTTP responses on the loopback interface from a background thread. The constructor
 * binds the socket and starts serve(), which accepts one client at a time and hands it to
 * answer(). Tests set responses and read the last User-Agent from their own thread, so both are
 * kept under a mutex, while the stop flag and the request count are atomic. The destructor stops
 * the thread before it closes the socket.
 */
#include "LoopbackHttpServer.h"

#include <QByteArrayList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so test runs side by side do not collide;
    // getsockname() below reads back the one chosen.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listenFd, 8) != 0
        || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        // After a failure the descriptor stays -1, the port 0 and no thread runs, which
        // isListening() reports as false.
        m_listenFd = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    // Started last, so the descriptor and port are set before the thread can read them.
    m_thread = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag, the join and the close must keep this order, or serve() could poll a descriptor
    // already closed.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString LoopbackHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void LoopbackHttpServer::setResponse(const QString& path, int status, const QByteArray& body)
{
    std::lock_guard lock(m_mutex);
    m_responses[path.toStdString()] = {status, body};
}

QByteArray LoopbackHttpServer::lastUserAgent()
{
    std::lock_guard lock(m_mutex);
    return m_lastUserAgent;
}

void LoopbackHttpServer::serve()
{
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 100 ms timeout lets the loop look at the stop flag even when no client comes.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::answer(int client)
{
    std::string request;
    char buffer[4096];
    // Reads up to the blank line that ends the headers, or until 64 KiB have come.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return;
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0)
            return;
        request.append(buffer, size_t(n));
    }
    ++m_requests;
    // "GET /path HTTP/1.1"
    const size_t start = request.find(' ');
    // For "GET /a HTTP/1.1" start is 3 and end is 6, so the path is the 2 characters from index 4.
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const std::string path = end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);

    int status = 404;
    QByteArray body("not found");
    {
        std::lock_guard lock(m_mutex);
        m_lastUserAgent.clear();
        // Header names ignore case, so a lowered copy is matched but the value is cut from the
        // original line. sizeof counts the closing zero byte, hence the minus one.
        for (const QByteArray& line : QByteArray::fromStdString(request).split('\n'))
            if (line.toLower().startsWith("user-agent:"))
                m_lastUserAgent = line.mid(int(sizeof "user-agent:") - 1).trimmed();
        const auto found = m_responses.find(path);
        if (found != m_responses.end()) {
            status = found->second.first;
            body = found->second.second;
        }
    }
    const QByteArray head = QStringLiteral("HTTP/1.0 %1 X\r\nContent-Type: application/json\r\n"
                                           "Content-Length: %2\r\nConnection: close\r\n\r\n")
                                .arg(status)
                                .arg(body.size())
                                .toLatin1();
    const QByteArray all = head + body;
    qsizetype sent = 0;
    // send() may take only part of the data, so the rest is sent in turn. MSG_NOSIGNAL makes a
    // client that hung up an error here instead of a SIGPIPE that ends the test.
    while (sent < all.size()) {
        const ssize_t n = ::send(client, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace testsupport
