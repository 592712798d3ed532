#pragma once

#include "DevInfoQueryList.h"
#include "RepeaterBase.h"

#include <velkaro/service/DeviceInfo.h>

#include <QStringList>

#include <vector>

// The repeater of a lookup of devices by id: it relays the devices found,
// with the ids the service did not answer, and nothing else.
class RepeaterQueryFriend : public RepeaterBase
{
    Q_OBJECT

public:
    explicit RepeaterQueryFriend(QObject* receiver);

    void connectReceiver() override;
    void relayDevInfoList(const std::vector<Velkaro::DeviceInfo>& devices,
                          const QStringList& missingIds);

signals:
    void sendSigDevInfoList(const DevInfoQueryList& devices);
};
