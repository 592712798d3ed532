#pragma once

#include "velkaro/rest/AuthBaseTask.h"

namespace Velkaro {

// Ends this device's nearby publication.
class CloseNearbyTask : public AuthBaseTask
{
public:
    CloseNearbyTask();
    ~CloseNearbyTask() override;

protected:
    int request() override;
    const char* taskName() const override { return "task_close_nearby"; }
};

} // namespace Velkaro
