#pragma once

#include "TaskBase.h"

// A transfer: besides the outcome it relays, through its RepeaterTransfer,
// the device that joined and the files when the transfer begins, and each
// file's state while it moves.
class TaskTransfer : public TaskBase
{
    Q_OBJECT

protected:
    using TaskBase::TaskBase;

    void relay(const Velkaro::BaseTask& core, int state, int code, const void* param) override;
    // Whether the device that joined is relayed with the file list.
    virtual bool needsPeerDevId() const { return true; }
};
