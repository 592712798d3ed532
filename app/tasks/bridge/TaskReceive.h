#pragma once

#include "TaskTransfer.h"

#include <QString>

// What the two receiving kinds (by key, through a link) share: they relay
// the kind of transfer, the key with its expiry and why files cut off will
// start over, and offer the terms address of a link-sharing key.
class TaskReceive : public TaskTransfer
{
    Q_OBJECT

public:
    // The core task's terms address (empty unless the key was a link-sharing
    // key); read on the GUI thread once the task has reported.
    QString termsUrl() const;

protected:
    using TaskTransfer::TaskTransfer;

    void relay(const Velkaro::BaseTask& core, int state, int code, const void* param) override;
};
