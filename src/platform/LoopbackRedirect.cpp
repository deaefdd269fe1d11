/*
 * Runs a minimal HTTP listener on the loopback address that waits for the browser to be sent back
 * with a query. The constructor binds and listens, so the port in redirectUri() is real before any
 * wait begins and early connections queue. The wait then takes one client at a time: it reads the
 * request target, checks the path, lets the caller's test judge the query, answers and closes.
 * Only an accepted query ends the wait with a result.
 */
#include "platform/LoopbackRedirect.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kMaxRequestBytes = 16 * 1024;
constexpr int kReadTimeoutMs = 5000;

void answer(int client, const char* status, const QByteArray& html)
{
    const QByteArray response = QByteArray("HTTP/1.1 ") + status
        + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
          "Content-Length: "
        + QByteArray::number(html.size()) + "\r\n\r\n" + html;
    qsizetype sent = 0;
    // send() may take only part of the response, so the rest is offered again. MSG_NOSIGNAL turns
    // a browser that has hung up into an error return instead of a SIGPIPE that would end the
    // process. A failed send is not reported, so an accepted query still counts.
    while (sent < response.size()) {
        const ssize_t n = ::send(client, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
}

// The request target of one request ("/callback?code=…"), read within a
// short time; empty for anything that is not a GET.
QByteArray readTarget(int client)
{
    QByteArray request;
    QDeadlineTimer deadline(kReadTimeoutMs);
    // The whole buffer is searched each time because the blank line ending the headers can be
    // split between two reads.
    while (!request.contains("\r\n\r\n") && request.size() < kMaxRequestBytes) {
        pollfd p{client, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        if (ready <= 0)
            break;
        char buffer[2048];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, n);
    }
    const QByteArray line = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = line.split(' ');
    // "GET /callback?code=1 HTTP/1.1" splits into three parts, of which the middle one is
    // returned.
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/"))
        return {};
    return parts[1];
}

} // namespace

LoopbackRedirect::LoopbackRedirect()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets the system choose, and getsockname() reads the choice back into the address. If
    // any step fails the descriptor is closed and m_fd stays -1, which isListening() reports.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_port = ntohs(address.sin_port);
}

LoopbackRedirect::~LoopbackRedirect()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString LoopbackRedirect::redirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1/callback").arg(m_port);
}

void LoopbackRedirect::setPages(QByteArray acceptedHtml, QByteArray refusedHtml)
{
    m_acceptedHtml = std::move(acceptedHtml);
    m_refusedHtml = std::move(refusedHtml);
}

std::optional<QUrlQuery> LoopbackRedirect::waitImpl(int timeoutMs, const std::function<bool()>& stop, AcceptFn accept,
                                                    void* context)
{
    if (m_fd < 0)
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && !(stop && stop())) {
        pollfd p{m_fd, POLLIN, 0};
        // Waiting at most 200 ms at a time lets `stop` be asked about five times a second while no
        // browser connects.
        if (::poll(&p, 1, 200) <= 0)
            continue;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const QByteArray target = readTarget(client);
        // The target has no host, so one is put in front to let QUrl separate the path from the
        // query.
        const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(target));
        // Browsers also ask for things like /favicon.ico; those get a 404 and the wait goes on.
        if (target.isEmpty() || !url.isValid() || url.path() != QLatin1String("/callback")) {
            answer(client, "404 Not Found", QByteArray());
            ::close(client);
            continue;
        }
        const QUrlQuery query(url);
        const bool accepted = accept(context, query);
        answer(client, accepted ? "200 OK" : "400 Bad Request", accepted ? m_acceptedHtml : m_refusedHtml);
        ::close(client);
        if (accepted)
            return query;
    }
    return std::nullopt;
}

} // namespace platform
