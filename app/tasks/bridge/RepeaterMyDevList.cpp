/*
 * Turns the core's device records into a DevInfoMyList and emits it to the receiver's
 * recvSigDevInfoList slot through a string-based connection; the constructor registers both types
 * so the list can pass a queued connection.
 */
#include "RepeaterMyDevList.h"

#include "CoreText.h"

#include <QMetaType>

using CoreText::fromUtf8;
using CoreText::fromWide;

RepeaterMyDevList::RepeaterMyDevList(QObject* receiver) : RepeaterBase(receiver)
{
    qRegisterMetaType<DevInfoMy>("DevInfoMy");
    qRegisterMetaType<DevInfoMyList>("DevInfoMyList");
}

void RepeaterMyDevList::connectReceiver()
{
    if (receiver())
        connect(this, SIGNAL(sendSigDevInfoList(const DevInfoMyList&)), receiver(),
                SLOT(recvSigDevInfoList(const DevInfoMyList&)));
}

void RepeaterMyDevList::relayDevInfoList(const std::vector<Velkaro::DeviceInfo>& devices)
{
    // Each entry keeps the record's id, name, profile name and OS type, in the order the core gave
    // them.
    DevInfoMyList list;
    for (const Velkaro::DeviceInfo& device : devices)
        list.append(DevInfoMy(fromUtf8(device.deviceId), fromUtf8(device.deviceName),
                              fromWide(device.profileName), fromUtf8(device.osType)));
    emit sendSigDevInfoList(list);
}
