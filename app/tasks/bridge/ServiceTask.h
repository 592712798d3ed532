#pragma once

#include "TaskBase.h"

#include <memory>

// A service operation whose request kind and repeater are all that set it
// apart. Each kind is one instance, named in ServiceTasks.h, which declares
// how the kind builds its core task and, where it relays results of its own,
// how; use the kinds through that header.
template <class Request, class Repeater> class ServiceTask : public TaskBase
{
public:
    ServiceTask(const Request& request, QObject* receiver)
        : TaskBase(request, std::make_unique<Repeater>(receiver))
    {
    }

protected:
    std::unique_ptr<Velkaro::BaseTask> createCoreTask() const override;
    void relay(const Velkaro::BaseTask& core, int state, int code, const void* param) override
    {
        TaskBase::relay(core, state, code, param);
    }
};
