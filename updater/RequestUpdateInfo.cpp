#include "RequestUpdateInfo.h"

#include "GlobalConfig.h"
#include "UpdaterDelays.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace Updater {

namespace {
// Bounds what Qt holds for us between two reads, so a document far above the
// limit is never all in memory.
constexpr qint64 ReadBufferBytes = 64 * 1024;
} // namespace

RequestUpdateInfo::RequestUpdateInfo(QObject* parent) : QObject(parent) {}

RequestUpdateInfo::~RequestUpdateInfo() = default;

QString RequestUpdateInfo::request()
{
    m_body.clear();
    m_received.clear();
    m_done = false;
    m_manager.reset();
    m_manager = std::make_unique<QNetworkAccessManager>();

    QNetworkReply* reply = m_manager->get(QNetworkRequest(documentUrl()));
    m_reply = reply;
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(error(QNetworkReply::NetworkError)));
    // Read as it comes: a full read buffer would stop Qt reading, and with it
    // every signal the size limit could act on.
    reply->setReadBufferSize(ReadBufferBytes);
    connect(reply, SIGNAL(metaDataChanged()), this, SLOT(readBody()));
    connect(reply, SIGNAL(readyRead()), this, SLOT(readBody()));
    connect(m_manager.get(), SIGNAL(finished(QNetworkReply*)), this,
            SLOT(finished(QNetworkReply*)));
    QEventLoop loop;
    connect(this, SIGNAL(quit()), &loop, SLOT(quit()));
    // The abort ends the wait as an error, with no body.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, SIGNAL(timeout()), reply, SLOT(abort()));
    limit.start(UpdaterDelays::documentWait());
    if (!m_done)
        loop.exec();
    m_reply = nullptr;
    return m_body;
}

void RequestUpdateInfo::cancel()
{
    if (m_reply)
        m_reply->abort();
}

QUrl RequestUpdateInfo::documentUrl()
{
    return QUrl(GlobalConfig::instance()->updateUrl(), QUrl::TolerantMode);
}

void RequestUpdateInfo::readBody()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    m_received += reply->readAll();
    // Whichever tells first, the length announced or the bytes received.
    // The abort ends the wait as an error, with no body.
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaxDocumentBytes ||
        m_received.size() > MaxDocumentBytes)
        reply->abort();
}

void RequestUpdateInfo::finished(QNetworkReply* reply)
{
    // Qt reports a failed reply in either order (error first or finished
    // first); a failed reply has no body either way, so the outcome does not
    // depend on which comes first.
    if (reply->error() == QNetworkReply::NoError) {
        m_received += reply->readAll();
        if (m_received.size() <= MaxDocumentBytes) {
            int zero = m_received.indexOf('\0');
            m_body = QString::fromUtf8(zero >= 0 ? m_received.left(zero) : m_received);
        }
    }
    m_done = true;
    emit quit();
}

void RequestUpdateInfo::error(QNetworkReply::NetworkError)
{
    m_done = true;
    emit quit();
}

} // namespace Updater
