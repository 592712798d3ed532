#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ParceloraService {

// Devices that published their presence ("device/nearby/publish") for a
// limited time. Devices on the same network see each other: the same Wi-Fi
// access point ("bssid") when the facts carry one, otherwise the same /24
// of "device_ip". Facts that name no network match nothing.
class NearbyRegistry
{
public:
    // How long a publication lasts, in seconds; the answer tells the client.
    static constexpr int TimeoutSeconds = 600;

    // Publishes (or renews) the device with the network facts of the body.
    void publish(const std::string& deviceId, const Json::Value& facts);
    // The other published devices on the network that the facts name; those
    // in preferredIds first (in that order), then the rest in id order.
    std::vector<std::string> search(const std::string& deviceId, const Json::Value& facts,
                                    const std::vector<std::string>& preferredIds) const;
    // False when the device had not published.
    bool close(const std::string& deviceId);

    void clear();
    // {"<device_id>": {"network": "...", "expires_ms": n}} of live publications.
    Json::Value toJson() const;

    // "wifi:<bssid>", "ip:<a.b.c>" or empty.
    static std::string networkOf(const Json::Value& facts);

private:
    struct Publication
    {
        std::string network;
        std::int64_t expiresMs = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::string, Publication> m_published;
};

} // namespace ParceloraService
