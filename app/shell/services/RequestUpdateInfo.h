#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <memory>

class QNetworkAccessManager;

// One GET of the update document ("<UPDATEURL>?version=<this version>"),
// waited for in a local event loop so the window keeps working meanwhile.
class RequestUpdateInfo : public QObject
{
    Q_OBJECT

public:
    explicit RequestUpdateInfo(QObject* parent = nullptr);
    ~RequestUpdateInfo() override;

    // No real document comes near this size; a larger answer counts as none.
    static constexpr qint64 MaxDocumentBytes = 1024 * 1024;

    // The answer's body up to its first zero byte; empty when no document
    // arrived: a failed connection, an error status, an answer larger than
    // MaxDocumentBytes, or no answer within AppDelays::UpdateCheckWait.
    QString request();

signals:
    void quit();

public slots:
    void finished(QNetworkReply* reply);
    void error(QNetworkReply::NetworkError code);

private slots:
    void limitSize(qint64 received, qint64 total);

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QString m_body;
};
