/*
 * Looks devices up by their ids as an authenticated task: the constructor keeps the ids for
 * request, and the DeviceInfo records it yields land in m_devices, read afterwards through
 * getValue or getValueAddress under key 256.
 */
#pragma once

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/service/DeviceInfo.h"

#include <string>
#include <vector>

namespace Velkaro {

// Looks up named devices (friends' devices) by their ids.
class QueryFriendTask : public AuthBaseTask
{
public:
    QueryFriendTask(std::vector<std::string> deviceIds, bool withPictures);
    ~QueryFriendTask() override;

    // 256: std::vector<DeviceInfo>.
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;

protected:
    int request() override;
    const char* taskName() const override { return "task_query_friend"; }

private:
    std::vector<std::string> m_deviceIds;
    bool m_withPictures;
    // Empty until a request has filled it.
    std::vector<DeviceInfo> m_devices;
};

} // namespace Velkaro
