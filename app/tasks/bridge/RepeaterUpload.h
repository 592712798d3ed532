#pragma once

#include "RepeaterTransfer.h"
#include "TransTaskType.h"

#include <QDateTime>

#include <cstdint>

// The repeater of a send: the transfer's signals, the key with its link and
// expiry, and the kind of transfer.
class RepeaterUpload : public RepeaterTransfer
{
    Q_OBJECT

public:
    explicit RepeaterUpload(QObject* receiver);

    void connectReceiver() override;

    void relayKeyInfo(const QString& key, const QString& link, std::int64_t expires);
    // Core mode 1, 2, 3 become send direct, by upload, hybrid; any other
    // mode relays nothing.
    void relayTaskType(const int& mode);

signals:
    void sendSigKeyInfo(const QString& key, const QString& link, const QDateTime& expireTime);
    void sendSigTaskType(const TransTaskType& type);
};
