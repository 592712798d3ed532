#pragma once

#include "RecptKeyInfo.h"
#include "RepeaterBase.h"

#include <velkaro/service/QueryPushKeyTask.h>

// The repeater of a pushed key's details: it relays the key record only.
class RepeaterQueryKey : public RepeaterBase
{
    Q_OBJECT

public:
    explicit RepeaterQueryKey(QObject* receiver);

    void connectReceiver() override;
    void relayKeyInfo(const Velkaro::QueryPushKeyTask::KeyInfo& info);

signals:
    void sendSigRecptKeyInfo(const RecptKeyInfo& info);
};
