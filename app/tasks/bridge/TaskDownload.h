#pragma once

#include "TaskReceive.h"

class ParamDownload;

// Receives the files of a key into the receive folder.
class TaskDownload : public TaskReceive
{
    Q_OBJECT

public:
    TaskDownload(const ParamDownload& request, QObject* receiver);

protected:
    std::unique_ptr<Velkaro::BaseTask> createCoreTask() const override;
};
