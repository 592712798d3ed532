#pragma once

#include "RepeaterTransfer.h"
#include "TransTaskType.h"

#include <QDateTime>

#include <cstdint>

// The repeater of a receive, by key or through a link: the transfer's
// signals, the kind of transfer, the key with its expiry, and why files cut
// off will start over.
class RepeaterDownload : public RepeaterTransfer
{
    Q_OBJECT

public:
    explicit RepeaterDownload(QObject* receiver);

    void connectReceiver() override;

    void relayKeyInfo(const QString& key, std::int64_t expires);
    // Core mode 1, 2, 3 become receive direct, by upload, hybrid; any other
    // mode relays nothing.
    void relayTaskType(const int& mode);
    // What arrives of files cut off cannot be resumed later, as why says.
    void relayNoResume(const QString& why);

signals:
    void sendSigTaskType(const TransTaskType& type);
    void sendSigKeyInfo(const QString& key, const QDateTime& expireTime);
    void sendSigNoResume(const QString& why);
};
