#include "LocalIPCClient.h"

#include "AppDelays.h"
#include "LocalIPCProtocol.h"

#include <QLocalSocket>

std::unique_ptr<LocalIPCClient> LocalIPCClient::s_instance;

LocalIPCClient* LocalIPCClient::instance()
{
    if (!s_instance)
        s_instance.reset(new LocalIPCClient());
    return s_instance.get();
}

void LocalIPCClient::deleteInstance()
{
    s_instance.reset();
}

LocalIPCClient::~LocalIPCClient() = default;

void LocalIPCClient::sendShowOn()
{
    send(LocalIPCProtocol::ShowServerName, QByteArray(1, LocalIPCProtocol::ShowByte));
}

void LocalIPCClient::sendFile(const QString& devId, const QString& fileList)
{
    send(LocalIPCProtocol::FileServerName, LocalIPCProtocol::fileMessage(devId, fileList));
}

void LocalIPCClient::send(const char* serverName, const QByteArray& message)
{
    const QString path = LocalIPCProtocol::serverPath(QString::fromLatin1(serverName));
    if (path.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(AppDelays::scaledMsecs(AppDelays::IpcConnectWait)))
        return;

    // The server reads until the connection closes, so closing ends the
    // message: a message cut short here would reach it as a shorter, valid
    // list. The time limit therefore counts from the server's last read, not
    // from the start, so a long list read slowly by a busy server still goes
    // whole; only a server that stops reading makes it abandoned.
    socket.write(message);
    const int stallLimit = AppDelays::scaledMsecs(AppDelays::IpcWriteWait);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(stallLimit))
            break;
    }
    socket.abort();
}
