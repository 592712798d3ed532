/*
 * Converts one pushed key's record from the core into a RecptKeyInfo and emits it to the
 * receiver's recvSigRecptKeyInfo slot; the constructor registers the type for queued delivery.
 */
#include "RepeaterQueryKey.h"

#include "CoreText.h"

#include <QMetaType>

using CoreText::fromSeconds;
using CoreText::fromWide;

RepeaterQueryKey::RepeaterQueryKey(QObject* receiver) : RepeaterBase(receiver)
{
    qRegisterMetaType<RecptKeyInfo>("RecptKeyInfo");
}

void RepeaterQueryKey::connectReceiver()
{
    if (receiver())
        connect(this, SIGNAL(sendSigRecptKeyInfo(const RecptKeyInfo&)), receiver(),
                SLOT(recvSigRecptKeyInfo(const RecptKeyInfo&)));
}

void RepeaterQueryKey::relayKeyInfo(const Velkaro::QueryPushKeyTask::KeyInfo& info)
{
    // The sent and expiry times arrive as seconds and become Qt date-times through fromSeconds;
    // the file size is cast to qint64.
    emit sendSigRecptKeyInfo(RecptKeyInfo(
        fromWide(info.key), fromWide(info.profileName), CoreText::fromUtf8(info.deviceId),
        fromSeconds(info.sentTime), fromSeconds(info.expiresTime), info.fileNumber,
        static_cast<qint64>(info.fileSize), fromWide(info.comment),
        CoreText::fromBytes(info.thumbnail)));
}
