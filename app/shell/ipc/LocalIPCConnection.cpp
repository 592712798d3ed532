/*
 * Gathers one client message from a local socket. collect appends each read and restarts the idle
 * deadline, finish emits the whole message on disconnect, and drop aborts on overflow or timeout.
 * The shared done flag lets only the first of finish or drop end the connection; both delete the
 * object later.
 */
#include "LocalIPCConnection.h"

#include "AppDelays.h"

#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

LocalIPCConnection::LocalIPCConnection(QLocalSocket* socket, qint64 maxBytes, QObject* parent)
    : QObject(parent), m_socket(socket), m_maxBytes(maxBytes)
{
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &LocalIPCConnection::collect);
    connect(m_socket, &QLocalSocket::disconnected, this, &LocalIPCConnection::finish);

    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &LocalIPCConnection::drop);
    m_deadline.start(AppDelays::scaledMsecs(AppDelays::IpcReadWait));

    // The client may have written and gone before the server took the
    // connection; what it sent is still buffered.
    if (m_socket->state() != QLocalSocket::ConnectedState) {
        // Queued, so the caller can connect to received before it is emitted.
        QMetaObject::invokeMethod(this, &LocalIPCConnection::finish, Qt::QueuedConnection);
    } else if (m_socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &LocalIPCConnection::collect, Qt::QueuedConnection);
    }
}

bool LocalIPCConnection::isSameUser(const QLocalSocket& socket)
{
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0)
        return false;
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    // SO_PEERCRED yields the connecting process's kernel-recorded credentials; a failed call or a
    // short answer counts as a different user.
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return false;
    return credentials.uid == ::geteuid();
}

void LocalIPCConnection::collect()
{
    if (m_done)
        return;
    const QByteArray chunk = m_socket->readAll();
    // The check precedes appending, so the message never exceeds the limit. With a limit of 10,
    // eight held bytes plus a three-byte chunk drop the connection.
    if (m_message.size() + chunk.size() > m_maxBytes) {
        drop();
        return;
    }
    m_message += chunk;
    if (!chunk.isEmpty())
        m_deadline.start();
}

void LocalIPCConnection::finish()
{
    if (m_done)
        return;
    // Reads what arrived together with the disconnect; that read can exceed the limit and drop,
    // which the second check catches.
    collect();
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    emit received(m_message);
    deleteLater();
}

void LocalIPCConnection::drop()
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_socket->abort();
    deleteLater();
}
