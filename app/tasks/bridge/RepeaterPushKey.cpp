/*
 * Maps the core's push reply to a plain int for the receiver's recvSigResult slot, so no core enum
 * type crosses to the receiver.
 */
#include "RepeaterPushKey.h"

void RepeaterPushKey::connectReceiver()
{
    if (receiver())
        connect(this, SIGNAL(sendSigResult(const int&)), receiver(),
                SLOT(recvSigResult(const int&)));
}

void RepeaterPushKey::relayResult(Velkaro::PushKeyTask::PushResult result)
{
    switch (result) {
    case Velkaro::PushKeyTask::Accepted:
        emit sendSigResult(1);
        break;
    case Velkaro::PushKeyTask::Ignored:
        emit sendSigResult(2);
        break;
    case Velkaro::PushKeyTask::NoReply:
        emit sendSigResult(0);
        break;
    default:
        break;
    }
}
