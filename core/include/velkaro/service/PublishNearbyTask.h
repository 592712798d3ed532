#pragma once

#include "velkaro/rest/AuthBaseTask.h"

namespace Velkaro {

// Makes this device visible to devices nearby for as long as the service
// says.
class PublishNearbyTask : public AuthBaseTask
{
public:
    PublishNearbyTask();
    ~PublishNearbyTask() override;

    // 256: int, the seconds the publication lasts.
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_publish_nearby"; }

private:
    int m_timeout = 600;
};

} // namespace Velkaro
