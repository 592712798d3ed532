#pragma once

#include "DevInfoNearbyList.h"
#include "RepeaterBase.h"

#include <velkaro/service/DeviceInfo.h>

#include <vector>

// The repeater of the nearby search: it relays the list only; the receiver
// hears nothing of a failure.
class RepeaterNearby : public RepeaterBase
{
    Q_OBJECT

public:
    explicit RepeaterNearby(QObject* receiver);

    void connectReceiver() override;
    void relayDevInfoList(const std::vector<Velkaro::DeviceInfo>& devices);

signals:
    void sendSigDevInfoList(const DevInfoNearbyList& devices);
};
