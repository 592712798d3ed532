#include "RequestUpdateInfo.h"

#include "AppDelays.h"
#include "GlobalConfig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

RequestUpdateInfo::RequestUpdateInfo(QObject* parent) : QObject(parent) {}

RequestUpdateInfo::~RequestUpdateInfo()
{
    // The manager takes its reply along; nothing of it may reach this object
    // any more.
    if (m_manager)
        m_manager->disconnect(this);
}

QString RequestUpdateInfo::request()
{
    m_body.clear();
    if (m_manager)
        m_manager->disconnect(this);
    m_manager = std::make_unique<QNetworkAccessManager>();

    const QUrl url(
        QStringLiteral("%1?version=%2")
            .arg(GlobalConfig::instance()->getUpdateUrl(), QCoreApplication::applicationVersion()),
        QUrl::TolerantMode);
    QPointer<QNetworkReply> reply = m_manager->get(QNetworkRequest(url));
    connect(reply.data(), SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(error(QNetworkReply::NetworkError)));
    // Held back past the limit, so that limitSize sees it before all of it
    // is in memory.
    reply->setReadBufferSize(MaxDocumentBytes + 1);
    connect(reply.data(), SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(limitSize(qint64, qint64)));
    connect(m_manager.get(), SIGNAL(finished(QNetworkReply*)), this,
            SLOT(finished(QNetworkReply*)));

    QEventLoop loop;
    connect(this, SIGNAL(quit()), &loop, SLOT(quit()));
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, SIGNAL(timeout()), &loop, SLOT(quit()));
    limit.start(AppDelays::scaledMsecs(AppDelays::UpdateCheckWait));
    loop.exec();

    // Given up on: whatever comes later is not looked at.
    if (reply && reply->isRunning()) {
        reply->disconnect(this);
        m_manager->disconnect(this);
        reply->abort();
    }
    return m_body;
}

void RequestUpdateInfo::finished(QNetworkReply* reply)
{
    // An error page is no update document, whatever it holds. Nor is an
    // answer too large for one, when it came too quickly to be stopped.
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= MaxDocumentBytes) {
        QByteArray bytes = reply->readAll();
        const int zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        m_body = QString::fromUtf8(bytes);
    }
    emit quit();
}

void RequestUpdateInfo::error(QNetworkReply::NetworkError)
{
    emit quit();
}

void RequestUpdateInfo::limitSize(qint64 received, qint64 total)
{
    // The abort ends the wait as an error, with no body.
    if (received > MaxDocumentBytes || total > MaxDocumentBytes)
        qobject_cast<QNetworkReply*>(sender())->abort();
}
