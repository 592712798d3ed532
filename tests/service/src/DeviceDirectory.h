#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <vector>

namespace ParceloraService {

class PictureStore;
class State;

// Devices as the lists of the API describe them, built from what the devices
// reported of themselves and from their stored pictures.
class DeviceDirectory
{
public:
    DeviceDirectory(const State& state, const PictureStore& pictures)
        : m_state(state), m_pictures(pictures)
    {
    }

    // {"profile_url", "profile_name", "device_name", "device_id", "os_type",
    // "has_pushid"}; nothing for an unknown device. host is the Host of the
    // request, for the picture's address.
    std::optional<Json::Value> describe(const std::string& deviceId, const std::string& host) const;
    // The devices that logged in to the account (a user token was issued to
    // them and not revoked), in id order.
    std::vector<std::string> devicesOfUser(const std::string& userId) const;

private:
    const State& m_state;
    const PictureStore& m_pictures;
};

} // namespace ParceloraService
