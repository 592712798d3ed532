#include "RequestUpdateInfo.h"

#include "GlobalConfig.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace Updater {

RequestUpdateInfo::RequestUpdateInfo(QObject* parent) : QObject(parent) {}

RequestUpdateInfo::~RequestUpdateInfo() = default;

QString RequestUpdateInfo::request()
{
    m_body.clear();
    m_done = false;
    m_manager.reset();
    m_manager = std::make_unique<QNetworkAccessManager>();

    QNetworkRequest request(QUrl(GlobalConfig::instance()->updateUrl(), QUrl::TolerantMode));
    QNetworkReply* reply = m_manager->get(request);
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(error(QNetworkReply::NetworkError)));
    // Held back past the limit, so that limitSize sees it before all of it
    // is in memory.
    reply->setReadBufferSize(MaxDocumentBytes + 1);
    connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(limitSize(qint64, qint64)));
    connect(m_manager.get(), SIGNAL(finished(QNetworkReply*)), this,
            SLOT(finished(QNetworkReply*)));
    QEventLoop loop;
    connect(this, SIGNAL(quit()), &loop, SLOT(quit()));
    if (!m_done)
        loop.exec();
    return m_body;
}

void RequestUpdateInfo::finished(QNetworkReply* reply)
{
    // Qt reports a failed reply in either order (error first or finished
    // first); a failed reply has no body either way, so the outcome does not
    // depend on which comes first. An answer too large for a document that
    // came too quickly to be stopped is none either.
    if (reply->error() != QNetworkReply::NoError || reply->bytesAvailable() > MaxDocumentBytes) {
        m_done = true;
        emit quit();
        return;
    }
    QByteArray bytes = reply->readAll();
    int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    m_body = QString::fromUtf8(bytes);
    m_done = true;
    emit quit();
}

void RequestUpdateInfo::error(QNetworkReply::NetworkError)
{
    m_done = true;
    emit quit();
}

void RequestUpdateInfo::limitSize(qint64 received, qint64 total)
{
    // The abort ends the wait as an error, with no body.
    if (received > MaxDocumentBytes || total > MaxDocumentBytes)
        qobject_cast<QNetworkReply*>(sender())->abort();
}

} // namespace Updater
