#include "LocalIPCServer.h"

#include "AppDelays.h"
#include "LocalIPCConnection.h"
#include "LocalIPCProtocol.h"
#include "LogStream.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

std::unique_ptr<LocalIPCServer> LocalIPCServer::s_instance;

namespace {

// A socket file that nobody answers on is what a crashed instance leaves
// behind; one that answers belongs to a live server and is left alone.
bool isStaleSocket(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    QLocalSocket probe;
    probe.connectToServer(path, QIODevice::WriteOnly);
    if (probe.waitForConnected(AppDelays::scaledMsecs(AppDelays::IpcConnectWait))) {
        probe.abort();
        return false;
    }
    return probe.error() == QLocalSocket::ConnectionRefusedError;
}

void listenOn(QLocalServer* server, const char* name)
{
    const QString path = LocalIPCProtocol::serverPath(QString::fromLatin1(name));
    if (path.isEmpty())
        return;
    if (isStaleSocket(path))
        QLocalServer::removeServer(path);
    // The socket is created owner-only; its folder already is.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Qt puts its socket in place by renaming over whatever has the name, so
    // a live server's socket must not be there.
    if (QFile::exists(path))
        return;
    server->listen(path);
}

} // namespace

LocalIPCServer* LocalIPCServer::instance()
{
    if (!s_instance)
        s_instance.reset(new LocalIPCServer());
    return s_instance.get();
}

void LocalIPCServer::deleteInstance()
{
    s_instance.reset();
}

LocalIPCServer::~LocalIPCServer() = default;

void LocalIPCServer::start()
{
    if (m_fileServer)
        return;
    m_fileServer = new QLocalServer(this);
    connect(m_fileServer, &QLocalServer::newConnection, this, &LocalIPCServer::readFile);
    listenOn(m_fileServer, LocalIPCProtocol::FileServerName);

    m_showServer = new QLocalServer(this);
    connect(m_showServer, &QLocalServer::newConnection, this, &LocalIPCServer::readShowOn);
    listenOn(m_showServer, LocalIPCProtocol::ShowServerName);
}

void LocalIPCServer::stopTakingRequests()
{
    if (s_instance)
        s_instance->stopListening();
}

void LocalIPCServer::stopListening()
{
    if (m_stopped)
        return;
    m_stopped = true;
    for (QLocalServer* server : {m_fileServer, m_showServer}) {
        if (!server)
            continue;
        // A later start that connected already is taken (and told about in
        // the log), not left in the queue that closing discards unread.
        while (server->waitForNewConnection(0)) {
        }
        // Closing removes the socket's name: a later start finds nobody.
        server->close();
    }
}

void LocalIPCServer::tellLost(const QString& request)
{
    LogStream(2) << QStringLiteral("a later start's request came as the program closes; "
                                   "it is not carried out: ") +
                        request;
    qWarning("parcelora: a later start's request came as the program closes and is not "
             "carried out");
}

bool LocalIPCServer::isListening() const
{
    return m_fileServer && m_fileServer->isListening() && m_showServer &&
           m_showServer->isListening();
}

void LocalIPCServer::readShowOn()
{
    accept(m_showServer, MaxShowMessageBytes, &LocalIPCServer::handleShowOn);
}

void LocalIPCServer::readFile()
{
    accept(m_fileServer, MaxFileMessageBytes, &LocalIPCServer::handleFile);
}

void LocalIPCServer::accept(QLocalServer* server, qint64 maxBytes,
                            void (LocalIPCServer::*handle)(const QByteArray&))
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        if (!LocalIPCConnection::isSameUser(*socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection = new LocalIPCConnection(socket, maxBytes, this);
        connect(connection, &LocalIPCConnection::received, this, handle);
    }
}

void LocalIPCServer::handleShowOn(const QByteArray& message)
{
    if (!LocalIPCProtocol::isShowMessage(message))
        return;
    if (m_stopped)
        tellLost(QStringLiteral("the window"));
    else
        emit sendSigShowOn();
}

void LocalIPCServer::handleFile(const QByteArray& message)
{
    QString devId;
    QString fileList;
    if (!LocalIPCProtocol::parseFileMessage(message, &devId, &fileList))
        return;
    if (m_stopped)
        tellLost(QStringLiteral("files to ") + devId);
    else
        emit sendSigAddFiles(devId, fileList);
}
