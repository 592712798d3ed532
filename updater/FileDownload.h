#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;
class QTemporaryFile;

namespace Updater {

// Downloads one file and saves it, waiting in a local event loop.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    FileDownload(const QUrl& url, const QString& path, QObject* parent = nullptr);
    ~FileDownload() override;

    // A download that moves less than this in UpdaterDelays::stallWindow()
    // is given up.
    static constexpr qint64 StallMinimumBytes = 1024;
    // No installer comes near this size; a larger body is refused, by its
    // announced length or as it arrives.
    static constexpr qint64 MaxInstallerBytes = 256LL * 1024 * 1024;

    // True when the server answered 200 with a body that is not empty, not
    // encoded, not above MaxInstallerBytes, and whose end is known to have
    // been reached within UpdaterDelays::downloadLimit(), and the body is
    // saved to the path, executable. The body goes to a new file beside the
    // path as it arrives and replaces whatever was at the path (a link
    // included, which is never followed) only once it is whole.
    bool download();
    // Ends a running download as failed.
    void cancel();

signals:
    void quit();
    // total is -1 while the length is unknown; received reaches total only
    // once the file is saved.
    void sendSigProgress(qint64 received, qint64 total);

public slots:
    void finished(QNetworkReply* reply);
    void downloadProgress(qint64 received, qint64 total);
    void error(QNetworkReply::NetworkError code);

private slots:
    void checkStall();
    void readBody();

private:
    // Appends what the reply holds to the file; a body that cannot be the
    // installer, or no longer fits, ends the download.
    void writeBody(QNetworkReply* reply);
    bool isComplete(QNetworkReply* reply) const;
    // Whether what the reply has shown so far may still be the installer.
    bool mayBeInstaller(QNetworkReply* reply) const;
    bool save();

    QUrl m_url;
    QString m_path;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QNetworkRequest> m_request;
    std::unique_ptr<QTemporaryFile> m_file;
    QNetworkReply* m_reply = nullptr;
    bool m_result = false;
    bool m_done = false;
    bool m_writeFailed = false;
    qint64 m_written = 0;
    qint64 m_writtenBeforeWindow = 0;
};

} // namespace Updater
