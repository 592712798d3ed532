#pragma once

#include "TransferFlow.h"

#include <QByteArray>
#include <QDateTime>

// Drives one incoming transfer of a key to its history entry, switching once
// to the partner cloud's link-sharing download when the key turns out to be
// one of its share keys. Created by ReceiveInvoker, which owns it until
// program end.
class Receiver : public TransferFlow
{
    Q_OBJECT

public:
    Receiver(const QString& key, const QString& comment, bool hasComment, QObject* parent);

    // What is known before the start; used when the transfer does not tell.
    void setPeerDevId(const QString& devId) { m_peerDevId = devId; }
    void setThumbnail(const QByteArray& thumbnail) { m_thumbnail = thumbnail; }
    void setFileStateList(const TransFileStateList& files) { m_files = files; }

    // Connects beginTrans, endTrans, error and linkSharing to the ui's slots
    // beginTrans, endTrans, error and slotLinkSharing.
    static void connectUi(Receiver* receiver, QObject* ui);

    void start();
    QString key() const { return m_key; }
    // Called while linkSharing(...) is delivered: the user did not accept the
    // partner's terms, so the link-sharing download does not start.
    void refuseLinkSharing() { m_linkSharingRefused = true; }

signals:
    void linkSharing(const QString& termsUrl);

public slots:
    void recvSigFinish(const int& code);
    void recvSigFileStateList(const TransFileStateList& files);
    void recvSigKeyInfo(const QString& key, const QDateTime& expireTime);
    // Told once per receive, as a notice over the window.
    void recvSigNoResume(const QString& why);

private:
    void startLinkSharing();
    void finishRecord(int code);
    QString errorText() const;

    QString m_key;
    QString m_comment;
    bool m_hasComment;
    TransFileStateList m_files;
    QByteArray m_thumbnail;
    QString m_peerDevId;
    bool m_linkSharingRefused = false;
    bool m_noResumeTold = false;
};
