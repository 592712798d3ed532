/*
 * relayFinish and relayError first flush, through sendHeld, whatever a subclass holds back, and
 * only then emit the outcome.
 */
#include "RepeaterBase.h"

RepeaterBase::RepeaterBase(QObject* receiver) : m_receiver(receiver) {}

RepeaterBase::~RepeaterBase() = default;

void RepeaterBase::connectReceiver()
{
    // With no receiver, or one already destroyed, the signals stay unconnected.
    if (!m_receiver)
        return;
    connect(this, SIGNAL(sendSigFinish(const int&)), m_receiver, SLOT(recvSigFinish(const int&)));
    connect(this, SIGNAL(sendSigError(const int&)), m_receiver, SLOT(recvSigError(const int&)));
}

void RepeaterBase::releaseCoreObjects() {}

void RepeaterBase::sendHeld() {}

void RepeaterBase::relayFinish(int code)
{
    sendHeld();
    emit sendSigFinish(code);
}

void RepeaterBase::relayError(int code)
{
    sendHeld();
    emit sendSigError(code);
}
