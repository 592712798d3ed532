#include "FileDownload.h"

#include "UpdaterDelays.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <cstdio>

namespace Updater {

namespace {
// Bounds what Qt holds for us between two reads: the body goes to the file
// as it comes, whatever its size.
constexpr qint64 ReadBufferBytes = 64 * 1024;
} // namespace

FileDownload::FileDownload(const QUrl& url, const QString& path, QObject* parent)
    : QObject(parent), m_url(url), m_path(path)
{
}

FileDownload::~FileDownload() = default;

bool FileDownload::download()
{
    m_result = false;
    m_done = false;
    m_writeFailed = false;
    m_reply = nullptr;
    m_written = 0;
    m_writtenBeforeWindow = 0;
    m_manager.reset();
    m_request.reset();
    // A new file of our own, never one that is there already: whatever lies
    // at the path (a link planted there included) is only ever replaced.
    m_file = std::make_unique<QTemporaryFile>(QFileInfo(m_path).path() +
                                              QStringLiteral("/.download-XXXXXX"));
    if (!m_file->open())
        return false;
    m_manager = std::make_unique<QNetworkAccessManager>();
    m_request = std::make_unique<QNetworkRequest>(m_url);
    // The bytes saved must be the bytes the length speaks of: Qt would
    // unpack a compressed body and could not tell a cut stream from a whole.
    m_request->setRawHeader("Accept-Encoding", "identity");

    m_reply = m_manager->get(*m_request);
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(error(QNetworkReply::NetworkError)));
    connect(m_reply, SIGNAL(downloadProgress(qint64, qint64)), this,
            SLOT(downloadProgress(qint64, qint64)));
    connect(m_reply, SIGNAL(metaDataChanged()), this, SLOT(readBody()));
    connect(m_reply, SIGNAL(readyRead()), this, SLOT(readBody()));
    connect(m_manager.get(), SIGNAL(finished(QNetworkReply*)), this,
            SLOT(finished(QNetworkReply*)));
    QEventLoop loop;
    connect(this, SIGNAL(quit()), &loop, SLOT(quit()));
    QTimer stallCheck;
    connect(&stallCheck, SIGNAL(timeout()), this, SLOT(checkStall()));
    stallCheck.start(UpdaterDelays::stallWindow());
    // A body that keeps just above the stall rule still ends in time. The
    // abort ends the wait through the reply's error and finished signals.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, SIGNAL(timeout()), m_reply, SLOT(abort()));
    limit.start(UpdaterDelays::downloadLimit());
    if (!m_done)
        loop.exec();
    m_reply = nullptr;
    // Anything not saved goes with the file object.
    m_file.reset();
    return m_result;
}

void FileDownload::cancel()
{
    if (m_reply)
        m_reply->abort();
}

void FileDownload::readBody()
{
    if (m_reply)
        writeBody(m_reply);
}

void FileDownload::writeBody(QNetworkReply* reply)
{
    if (m_writeFailed || reply->error() != QNetworkReply::NoError)
        return;
    // An error page, a redirect or an encoded body is never written: it
    // would be started as the installer.
    if (!mayBeInstaller(reply)) {
        m_writeFailed = true;
        reply->abort();
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        return;
    if (m_written + bytes.size() > MaxInstallerBytes || m_file->write(bytes) != bytes.size()) {
        m_writeFailed = true;
        reply->abort();
        return;
    }
    m_written += bytes.size();
}

bool FileDownload::mayBeInstaller(QNetworkReply* reply) const
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return false;
    // Asked for as it is; a body encoded anyway is not the installer.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false;
    return reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() <= MaxInstallerBytes;
}

void FileDownload::finished(QNetworkReply* reply)
{
    // What is left after the last readyRead.
    writeBody(reply);
    if (isComplete(reply))
        m_result = save();
    // The end shows only once the installer is saved.
    if (m_result)
        emit sendSigProgress(m_written, m_written);
    m_done = true;
    emit quit();
}

bool FileDownload::isComplete(QNetworkReply* reply) const
{
    if (m_writeFailed || reply->error() != QNetworkReply::NoError)
        return false;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return false;
    if (m_written == 0 || !mayBeInstaller(reply))
        return false;
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        return length.toLongLong() == m_written;
    // Qt reports a chunked body cut short as an error. A body that ends only
    // where the connection closes has no known end: a cut looks the same.
    return reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

bool FileDownload::save()
{
    // The installer is started directly, so it must be executable.
    const bool written =
        m_file->flush() &&
        m_file->setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                               QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    m_file->close();
    // rename() puts the file itself in the path's place; a link there is
    // replaced, never followed.
    if (!written || std::rename(QFile::encodeName(m_file->fileName()).constData(),
                                QFile::encodeName(m_path).constData()) != 0)
        return false;
    m_file->setAutoRemove(false);
    return true;
}

void FileDownload::downloadProgress(qint64 received, qint64 total)
{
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
    // Counted as written, as it arrives: Qt's own progress signal comes at
    // most every so often.
    if (m_reply && m_written - m_writtenBeforeWindow < StallMinimumBytes) {
        // Ends the wait through the reply's error and finished signals.
        m_reply->abort();
        return;
    }
    m_writtenBeforeWindow = m_written;
}

void FileDownload::error(QNetworkReply::NetworkError)
{
    m_done = true;
    emit quit();
}

} // namespace Updater
