#include "LocalIPCClient.h"

#include "AppDelays.h"
#include "LocalIPCProtocol.h"

#include <QDeadlineTimer>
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

    // The server reads until the connection closes, so the whole message is
    // written before it does; a long one takes several writes.
    socket.write(message);
    QDeadlineTimer deadline(AppDelays::scaledMsecs(AppDelays::IpcWriteWait));
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // Closing ends the message; a write that did not finish in time is
    // abandoned here.
    socket.abort();
}
