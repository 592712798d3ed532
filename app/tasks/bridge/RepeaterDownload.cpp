/*
 * Adds the download signals (key info, task type, no-resume reason) to those of RepeaterTransfer;
 * every relay calls sendHeld first, as the base relays do.
 */
#include "RepeaterDownload.h"

#include "CoreText.h"

#include <QMetaType>

RepeaterDownload::RepeaterDownload(QObject* receiver) : RepeaterTransfer(receiver)
{
    // Registering the type lets TransTaskType travel through the queued connections that carry
    // these signals across threads.
    qRegisterMetaType<TransTaskType>("TransTaskType");
}

void RepeaterDownload::connectReceiver()
{
    RepeaterTransfer::connectReceiver();
    if (!receiver())
        return;
    connect(this, SIGNAL(sendSigKeyInfo(const QString&, const QDateTime&)), receiver(),
            SLOT(recvSigKeyInfo(const QString&, const QDateTime&)));
    connect(this, SIGNAL(sendSigTaskType(const TransTaskType&)), receiver(),
            SLOT(recvSigTaskType(const TransTaskType&)));
    connect(this, SIGNAL(sendSigNoResume(const QString&)), receiver(),
            SLOT(recvSigNoResume(const QString&)));
}

void RepeaterDownload::relayKeyInfo(const QString& key, std::int64_t expires)
{
    sendHeld();
    // The 64-bit overload of fromSeconds turns the expiry seconds into a local time.
    emit sendSigKeyInfo(key, CoreText::fromSeconds(expires));
}

void RepeaterDownload::relayNoResume(const QString& why)
{
    sendHeld();
    emit sendSigNoResume(why);
}

void RepeaterDownload::relayTaskType(const int& mode)
{
    sendHeld();
    const int type = taskTypeOf(mode, false);
    // A mode that maps to TransTaskType::None is dropped, so the receiver never sees None.
    if (type != TransTaskType::None)
        emit sendSigTaskType(TransTaskType(type));
}
