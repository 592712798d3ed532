#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The conversion report of an installation that came through a partner's
// offer: a short text body, signed with SHA-1 over a credential that is never
// sent, posted to the partner's pixel each time a transfer row is created.
// Installations without a click id ("ironUUID") send nothing. GUI thread only.
class IronSender : public QObject
{
    Q_OBJECT

public:
    static IronSender* instance();
    static void deleteInstance();
    ~IronSender() override;

    // One report, when there is a click id; a report still under way is
    // abandoned.
    void send();
    // Both empty when there is no click id.
    QString body() const;
    QString signature() const;

public slots:
    void finished();
    void readyRead();

private:
    IronSender();

    QString m_organisationKey;
    QString m_credential;
    QString m_conversionType;
    QString m_offerName;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;

    static std::unique_ptr<IronSender> s_instance;
};
