#pragma once

#include "RepeaterBase.h"

// The repeater of the push listener: the outcome pair, every key pushed to
// this device, and every key of this device that a peer has received.
class RepeaterRecptKey : public RepeaterBase
{
    Q_OBJECT

public:
    using RepeaterBase::RepeaterBase;

    void connectReceiver() override;
    void relayRecvKey(const QString& key);
    void relayRecvDoneKey(const QString& key, const QString& devId);

signals:
    void sendSigRecvKey(const QString& key);
    void sendSigRecvDoneKey(const QString& key, const QString& devId);
};
