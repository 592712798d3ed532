#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QUrl;

namespace Updater {

// One GET of the update document, waited for in a local event loop so the
// window keeps painting.
class RequestUpdateInfo : public QObject
{
    Q_OBJECT

public:
    explicit RequestUpdateInfo(QObject* parent = nullptr);
    ~RequestUpdateInfo() override;

    // No real document comes near this size; a larger answer counts as none.
    static constexpr qint64 MaxDocumentBytes = 1024 * 1024;

    // The answer's body up to its first zero byte; empty when nothing arrived
    // within UpdaterDelays::documentWait().
    QString request();
    // Ends a running request with no body.
    void cancel();

    // Where the document is fetched from: the configured update URL.
    static QUrl documentUrl();

signals:
    void quit();

public slots:
    void finished(QNetworkReply* reply);
    void error(QNetworkReply::NetworkError code);

private slots:
    void readBody();

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_received;
    QString m_body;
    bool m_done = false;
};

} // namespace Updater
