/*
 * Adds the send-side signals to the transfer repeater: the key with its link and expiry, and the
 * send kind taken from the core's mode.
 */
#include "RepeaterUpload.h"

#include "CoreText.h"

#include <QMetaType>

RepeaterUpload::RepeaterUpload(QObject* receiver) : RepeaterTransfer(receiver)
{
    qRegisterMetaType<TransTaskType>("TransTaskType");
}

void RepeaterUpload::connectReceiver()
{
    RepeaterTransfer::connectReceiver();
    if (!receiver())
        return;
    connect(this, SIGNAL(sendSigKeyInfo(const QString&, const QString&, const QDateTime&)),
            receiver(), SLOT(recvSigKeyInfo(const QString&, const QString&, const QDateTime&)));
    connect(this, SIGNAL(sendSigTaskType(const TransTaskType&)), receiver(),
            SLOT(recvSigTaskType(const TransTaskType&)));
}

void RepeaterUpload::relayKeyInfo(const QString& key, const QString& link, std::int64_t expires)
{
    // sendHeld runs first: it waits for any file list still being converted and queues the
    // timer-held states, so both reach the receiver ahead of this signal.
    sendHeld();
    emit sendSigKeyInfo(key, link, CoreText::fromSeconds(expires));
}

void RepeaterUpload::relayTaskType(const int& mode)
{
    sendHeld();
    const int type = taskTypeOf(mode, true);
    if (type != TransTaskType::None)
        emit sendSigTaskType(TransTaskType(type));
}
