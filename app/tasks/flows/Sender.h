#pragma once

#include "TransferFlow.h"

#include <QByteArray>
#include <QDateTime>

// Drives one outgoing transfer from the start of the upload to its history
// entry: by key (mode 0), as a share link (1) or pushed to a known device
// (2). Created by SendInvoker, which owns it until program end.
class Sender : public TransferFlow
{
    Q_OBJECT

public:
    Sender(const TransFileStateList& files, int mode, QObject* parent);

    // Connects sendKey, beginTrans, endTrans and error to the ui's slots
    // recvKey, beginTrans, endTrans and error.
    static void connectUi(Sender* sender, QObject* ui);

    void start();
    int mode() const { return m_mode; }

signals:
    void sendKey(const QString& key, const QString& link);

public slots:
    void recvSigFinish(const int& code);
    void recvSigFileStateList(const TransFileStateList& files);
    void recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expireTime);
    void recvSigResult(const int& result);

private:
    friend class SendInvoker;

    void pushKey();
    void finishRecord(int code);
    QString errorText() const;

    TransFileStateList m_files;
    int m_mode;
};
