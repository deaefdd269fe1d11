/*
 * Two launches meet on a socket whose name both derive from the user and the settings folder.
 * notifyRunningInstance is the client side and comes first; when it returns false the caller goes
 * on to listen, which serves later launches from the event loop. That order matters, as listen
 * removes a socket name it cannot bind.
 */
#include "app/SingleInstance.h"

#include "platform/StandardPaths.h"
#include "shared/CommLog.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    close();
}

void SingleInstance::close()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName()
{
    // Two programs sharing one settings folder would overwrite each other's
    // list and settings; programs with folders of their own may run side by side.
    const QByteArray folder = platform::StandardPaths::folder(platform::StandardPaths::Folder::Config).toUtf8();
    // Sixteen hex digits keep the name short and of fixed length, however long the folder path is.
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("reelwright-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::notifyRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    // The connection alone decides the answer; the write after it is only given up to a second.
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::listen(std::function<void()> onRaise)
{
    m_onRaise = std::move(onRaise);
    m_server = new QLocalServer(this);
    // Set before listening, since the option applies when the socket is created; it limits access
    // to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        // A socket left behind by a program that ended without closing it.
        QLocalServer::removeServer(serverName());
        if (!m_server->listen(serverName())) {
            CommLog::E(QStringLiteral("cannot listen for later launches: %1").arg(m_server->errorString()));
            return;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().contains("raise") && m_onRaise)
                    m_onRaise();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}
