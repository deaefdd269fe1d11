#pragma once
// The one-shot web listener that takes a sign-in's answer: the browser is
// sent back to http://127.0.0.1:<port>/callback?code=…&state=… (OAuth 2.0 for
// native applications). Listens on the loopback address only, on a port the
// system picks; answers each request with a short page and hands the query
// of the first request for the callback path to the caller.
//
// Threading: one thread uses a listener; wait() blocks.

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace platform {

class LoopbackRedirect {
public:
    LoopbackRedirect();
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    bool isListening() const { return m_fd >= 0; }
    // "http://127.0.0.1:<port>/callback"
    QString redirectUri() const;

    // The page the browser shows after a request for the callback path.
    void setPages(QByteArray acceptedHtml, QByteArray refusedHtml);

    // Waits for a request for the callback path until the time runs out or
    // `stop` answers true (asked a few times a second). `accept` decides
    // whether the query is the answer (right state); a query it refuses gets
    // the refused page and the wait goes on.
    template <typename Accept>
    std::optional<QUrlQuery> wait(int timeoutMs, const std::function<bool()>& stop, Accept accept)
    {
        return waitImpl(timeoutMs, stop, [](void* a, const QUrlQuery& q) { return (*static_cast<Accept*>(a))(q); },
                        &accept);
    }

private:
    using AcceptFn = bool (*)(void*, const QUrlQuery&);
    std::optional<QUrlQuery> waitImpl(int timeoutMs, const std::function<bool()>& stop, AcceptFn accept,
                                      void* context);

    int m_fd = -1;
    quint16 m_port = 0;
    QByteArray m_acceptedHtml;
    QByteArray m_refusedHtml;
};

} // namespace platform
