#pragma once

#include "DevInfoMyList.h"
#include "RepeaterBase.h"

#include <velkaro/service/DeviceInfo.h>

#include <vector>

// The repeater of the account's device list: it relays the list only; the
// receiver hears nothing of a failure.
class RepeaterMyDevList : public RepeaterBase
{
    Q_OBJECT

public:
    explicit RepeaterMyDevList(QObject* receiver);

    void connectReceiver() override;
    void relayDevInfoList(const std::vector<Velkaro::DeviceInfo>& devices);

signals:
    void sendSigDevInfoList(const DevInfoMyList& devices);
};
