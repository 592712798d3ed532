#pragma once

namespace ParceloraService {

class DeviceDirectory;
class Router;

// The account's devices ("user/device/list") and devices looked up by id
// ("friend/search").
class DeviceListApi
{
public:
    explicit DeviceListApi(const DeviceDirectory& directory) : m_directory(directory) {}

    void addRoutes(Router& router);

private:
    const DeviceDirectory& m_directory;
};

} // namespace ParceloraService
