#include "FileDownload.h"

#include "UpdaterDelays.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

namespace Updater {

FileDownload::FileDownload(const QUrl& url, const QString& path, QObject* parent)
    : QObject(parent), m_url(url), m_path(path)
{
}

FileDownload::~FileDownload() = default;

bool FileDownload::download()
{
    m_result = false;
    m_done = false;
    m_reply = nullptr;
    m_received = 0;
    m_receivedBeforeWindow = 0;
    m_manager.reset();
    m_request.reset();
    m_manager = std::make_unique<QNetworkAccessManager>();
    m_request = std::make_unique<QNetworkRequest>(m_url);
    // The bytes saved must be the bytes the length speaks of: Qt would
    // unpack a compressed body and could not tell a cut stream from a whole.
    m_request->setRawHeader("Accept-Encoding", "identity");

    m_reply = m_manager->get(*m_request);
    connect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(error(QNetworkReply::NetworkError)));
    connect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadProgress(qint64, qint64)));
    connect(m_manager.get(), SIGNAL(finished(QNetworkReply*)), this,
            SLOT(finished(QNetworkReply*)));
    QEventLoop loop;
    connect(this, SIGNAL(quit()), &loop, SLOT(quit()));
    QTimer stallCheck;
    connect(&stallCheck, SIGNAL(timeout()), this, SLOT(checkStall()));
    stallCheck.start(UpdaterDelays::stallWindow());
    if (!m_done)
        loop.exec();
    m_reply = nullptr;
    return m_result;
}

void FileDownload::finished(QNetworkReply* reply)
{
    QByteArray body = reply->readAll();
    // An error page, a redirect or a body cut short is never saved: it would
    // be started as the installer.
    if (isComplete(reply, body))
        m_result = save(body);
    // The end shows only once the installer is saved.
    if (m_result)
        emit sendSigProgress(body.size(), body.size());
    m_done = true;
    emit quit();
}

bool FileDownload::isComplete(QNetworkReply* reply, const QByteArray& body) const
{
    if (reply->error() != QNetworkReply::NoError)
        return false;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return false;
    if (body.isEmpty())
        return false;
    // Asked for as it is; a body encoded anyway is not the installer.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        return length.toLongLong() == body.size();
    // Qt reports a chunked body cut short as an error. A body that ends only
    // where the connection closes has no known end: a cut looks the same.
    return reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

bool FileDownload::save(const QByteArray& body)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool written = file.write(body) == body.size() && file.flush();
    file.close();
    // The installer is started directly, so it must be executable.
    if (!written || !file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser)) {
        file.remove();
        return false;
    }
    return true;
}

void FileDownload::downloadProgress(qint64 received, qint64 total)
{
    m_received = received;
    // Only the installer's own bytes move the bar, never an error page's.
    if (!m_reply || m_reply->error() != QNetworkReply::NoError ||
        m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    // Without a length, Qt gives the bytes received as the total once the
    // body ends, which does not make the body whole.
    const bool lengthKnown = m_reply->header(QNetworkRequest::ContentLengthHeader).isValid();
    // The end shows once the installer is saved (see finished).
    if (lengthKnown && received >= total)
        return;
    emit sendSigProgress(received, lengthKnown ? total : -1);
}

void FileDownload::checkStall()
{
    if (m_reply && m_received - m_receivedBeforeWindow < StallMinimumBytes) {
        // Ends the wait through the reply's error and finished signals.
        m_reply->abort();
        return;
    }
    m_receivedBeforeWindow = m_received;
}

void FileDownload::error(QNetworkReply::NetworkError)
{
    m_done = true;
    emit quit();
}

} // namespace Updater
