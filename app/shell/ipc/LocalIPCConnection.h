#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QLocalSocket;

// One client's connection to a local server. The message is what the client
// sends until it goes away, so a long file list that arrives in pieces is
// read whole. A message above the size limit, or a client that sends nothing
// for the read wait without going, is dropped with its connection. The
// object owns the socket and deletes itself when the connection ends.
class LocalIPCConnection : public QObject
{
    Q_OBJECT

public:
    LocalIPCConnection(QLocalSocket* socket, qint64 maxBytes, QObject* parent = nullptr);

    // Whether the peer of a connected local socket runs as this process's
    // user (the kernel's credentials of the connecting process).
    static bool isSameUser(const QLocalSocket& socket);

signals:
    void received(const QByteArray& message);

private slots:
    void collect();
    void finish();
    void drop();

private:
    QLocalSocket* m_socket;
    qint64 m_maxBytes;
    QByteArray m_message;
    QTimer m_deadline;
    bool m_done = false;
};
