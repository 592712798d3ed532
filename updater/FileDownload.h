#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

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

    // True when the server answered 200 with a body that is not empty, not
    // encoded, and whose end is known to have been reached, and the body is
    // saved to the path, executable.
    bool download();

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

private:
    bool isComplete(QNetworkReply* reply, const QByteArray& body) const;
    bool save(const QByteArray& body);

    QUrl m_url;
    QString m_path;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    std::unique_ptr<QNetworkRequest> m_request;
    QNetworkReply* m_reply = nullptr;
    bool m_result = false;
    bool m_done = false;
    qint64 m_received = 0;
    qint64 m_receivedBeforeWindow = 0;
};

} // namespace Updater
