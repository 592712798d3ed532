#pragma once

#include "TaskTransfer.h"

class ParamUpload;

// Sends files by key, as a share link or to a known device. It also relays
// the key with its link and expiry and the kind of transfer.
class TaskUpload : public TaskTransfer
{
    Q_OBJECT

public:
    TaskUpload(const ParamUpload& request, QObject* receiver);

protected:
    std::unique_ptr<Velkaro::BaseTask> createCoreTask() const override;
    void relay(const Velkaro::BaseTask& core, int state, int code, const void* param) override;
    // A share link and a push to a device already know their device.
    bool needsPeerDevId() const override;
};
