#pragma once

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/service/DeviceInfo.h"

#include <string>
#include <vector>

namespace Velkaro {

// The devices that publish their presence on this device's network or near
// its location; preferred ids are named so the service can list them first.
class SearchNearbyTask : public AuthBaseTask
{
public:
    SearchNearbyTask(std::vector<std::string> preferredIds, bool withPictures);
    explicit SearchNearbyTask(bool withPictures);
    ~SearchNearbyTask() override;

    // 256: std::vector<DeviceInfo>.
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_search_nearby"; }

private:
    std::vector<std::string> m_preferredIds;
    bool m_withPictures;
    std::vector<DeviceInfo> m_devices;
};

} // namespace Velkaro
