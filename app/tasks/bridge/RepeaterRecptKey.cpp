/*
 * Connects the push listener's two key signals after the base class's signals and emits the keys
 * as given; the conversion from the core's values happens in TaskRecptKey::relay.
 */
#include "RepeaterRecptKey.h"

void RepeaterRecptKey::connectReceiver()
{
    RepeaterBase::connectReceiver();
    if (!receiver())
        return;
    connect(this, SIGNAL(sendSigRecvKey(const QString&)), receiver(),
            SLOT(recvSigRecvKey(const QString&)));
    connect(this, SIGNAL(sendSigRecvDoneKey(const QString&, const QString&)), receiver(),
            SLOT(recvSigRecvDoneKey(const QString&, const QString&)));
}

void RepeaterRecptKey::relayRecvKey(const QString& key)
{
    emit sendSigRecvKey(key);
}

void RepeaterRecptKey::relayRecvDoneKey(const QString& key, const QString& devId)
{
    emit sendSigRecvDoneKey(key, devId);
}
