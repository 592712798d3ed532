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

bool LocalIPCClient::sendShowOn()
{
    return send(LocalIPCProtocol::ShowServerName, QByteArray(1, LocalIPCProtocol::ShowByte));
}

bool LocalIPCClient::sendFile(const QString& devId, const QString& fileList)
{
    return send(LocalIPCProtocol::FileServerName, LocalIPCProtocol::fileMessage(devId, fileList));
}

bool LocalIPCClient::send(const char* serverName, const QByteArray& message)
{
    const QString path = LocalIPCProtocol::serverPath(QString::fromLatin1(serverName));
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(AppDelays::scaledMsecs(AppDelays::IpcConnectWait)))
        return false;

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
    const bool written = socket.bytesToWrite() == 0;
    socket.abort();
    return written;
}
