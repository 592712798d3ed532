#pragma once

#include "RepeaterBase.h"

#include <velkaro/service/PushKeyTask.h>

// The repeater of a key push: it relays the receiver's reply state only
// (1 accepted, 2 ignored, 0 no answer).
class RepeaterPushKey : public RepeaterBase
{
    Q_OBJECT

public:
    using RepeaterBase::RepeaterBase;

    void connectReceiver() override;
    // A reply outside the core's three relays nothing.
    void relayResult(Velkaro::PushKeyTask::PushResult result);

signals:
    void sendSigResult(const int& result);
};
