/*
 * Serves one fixed byte string over TCP. The constructor listens on a port the OS picks, answer()
 * takes each pending connection, and each socket writes m_answer once on its first data and then
 * disconnects.
 */
#include "RawHttpServer.h"

#include <QTcpSocket>

namespace UpdaterTest {

RawHttpServer::RawHttpServer(QByteArray answer, QObject* parent)
    : QObject(parent), m_answer(std::move(answer))
{
    connect(&m_server, SIGNAL(newConnection()), this, SLOT(answer()));
    // Port 0 lets the OS choose, and url() reads back the port actually bound.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString RawHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void RawHttpServer::answer()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request is not looked at: every request gets the same answer.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            // The per-socket flag stops later reads, such as the rest of a request, from sending
            // the answer again.
            if (socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            socket->write(m_answer);
            socket->disconnectFromHost();
        });
    }
}

} // namespace UpdaterTest
