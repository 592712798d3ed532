/*
 * Builds a DevInfoQueryList from the core's records, each carrying its push-id flag and picture
 * bytes besides the names, and emits it together with the ids the lookup did not answer.
 */
#include "RepeaterQueryFriend.h"

#include "CoreText.h"

#include <QMetaType>

using CoreText::fromUtf8;
using CoreText::fromWide;

RepeaterQueryFriend::RepeaterQueryFriend(QObject* receiver) : RepeaterBase(receiver)
{
    qRegisterMetaType<DevInfoQuery>("DevInfoQuery");
    qRegisterMetaType<DevInfoQueryList>("DevInfoQueryList");
}

void RepeaterQueryFriend::connectReceiver()
{
    if (receiver())
        connect(this, SIGNAL(sendSigDevInfoList(const DevInfoQueryList&)), receiver(),
                SLOT(recvSigDevInfoList(const DevInfoQueryList&)));
}

void RepeaterQueryFriend::relayDevInfoList(const std::vector<Velkaro::DeviceInfo>& devices,
                                           const QStringList& missingIds)
{
    DevInfoQueryList list;
    for (const Velkaro::DeviceInfo& device : devices)
        list.append(DevInfoQuery(fromUtf8(device.deviceId), fromUtf8(device.deviceName),
                                 fromWide(device.profileName), fromUtf8(device.osType),
                                 device.hasPushId, CoreText::fromBytes(device.picture)));
    // The missing ids ride on the same list, so the receiver gets the found and the unanswered
    // devices in one signal; the list of ids is empty when the task found none missing.
    list.setIdList(missingIds);
    emit sendSigDevInfoList(list);
}
