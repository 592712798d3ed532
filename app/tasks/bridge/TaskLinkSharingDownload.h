#pragma once

#include "TaskReceive.h"

class ParamLinkSharingDownload;

// Receives the files of a link-sharing key through the partner cloud into the
// receive folder. The partner's values that outlive the task are kept by the
// options in the settings, tied by the core to the key they belong to; the
// bridge keeps none of its own.
class TaskLinkSharingDownload : public TaskReceive
{
    Q_OBJECT

public:
    TaskLinkSharingDownload(const ParamLinkSharingDownload& request, QObject* receiver);

protected:
    std::unique_ptr<Velkaro::BaseTask> createCoreTask() const override;
};
