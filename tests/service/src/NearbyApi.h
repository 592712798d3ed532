#pragma once

namespace ParceloraService {

class DeviceDirectory;
class NearbyRegistry;
class Router;

// "device/nearby/publish", "device/nearby/search" and "device/nearby/close",
// and the control view of the publications.
class NearbyApi
{
public:
    NearbyApi(NearbyRegistry& registry, const DeviceDirectory& directory)
        : m_registry(registry), m_directory(directory)
    {
    }

    void addRoutes(Router& router);

private:
    NearbyRegistry& m_registry;
    const DeviceDirectory& m_directory;
};

} // namespace ParceloraService
