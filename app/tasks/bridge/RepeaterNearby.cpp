/*
 * Builds a DevInfoNearbyList from the core's nearby records and emits it to the receiver's
 * recvSigDevInfoList slot; the constructor registers both types first so the list can pass a
 * queued connection.
 */
#include "RepeaterNearby.h"

#include "CoreText.h"

#include <QMetaType>

using CoreText::fromUtf8;
using CoreText::fromWide;

RepeaterNearby::RepeaterNearby(QObject* receiver) : RepeaterBase(receiver)
{
    qRegisterMetaType<DevInfoNearby>("DevInfoNearby");
    qRegisterMetaType<DevInfoNearbyList>("DevInfoNearbyList");
}

void RepeaterNearby::connectReceiver()
{
    if (receiver())
        connect(this, SIGNAL(sendSigDevInfoList(const DevInfoNearbyList&)), receiver(),
                SLOT(recvSigDevInfoList(const DevInfoNearbyList&)));
}

void RepeaterNearby::relayDevInfoList(const std::vector<Velkaro::DeviceInfo>& devices)
{
    DevInfoNearbyList list;
    // Unlike the account's device list, each entry here also carries the record's hasPushId flag.
    for (const Velkaro::DeviceInfo& device : devices)
        list.append(DevInfoNearby(fromUtf8(device.deviceId), fromUtf8(device.deviceName),
                                  fromWide(device.profileName), fromUtf8(device.osType),
                                  device.hasPushId));
    emit sendSigDevInfoList(list);
}
