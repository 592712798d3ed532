#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <json/value.h>

#include <map>
#include <mutex>
#include <random>
#include <string>

namespace ParceloraService {

// The picture storage beside the API: "device/upload/profile" hands a device
// an address under "/pictures/", which then takes one JPEG by PUT and serves
// it by GET. Addresses that were never handed out are unknown (404). No API
// key and no credentials, as with the real storage: the address is the
// permission.
class PictureStore
{
public:
    static constexpr const char* Prefix = "/pictures/";

    // A fresh address path for the device's next picture.
    std::string issue(const std::string& deviceId);
    // PUT and GET of an issued address.
    HttpResponse handle(const HttpRequest& request);

    // {"<device_id>": {"path": "/pictures/...", "size": n}} for each device's
    // latest stored picture.
    Json::Value toJson() const;
    void clear();

private:
    struct Picture
    {
        std::string deviceId;
        bool stored = false;
        std::string bytes;
    };

    mutable std::mutex m_mutex;
    std::mt19937_64 m_random{std::random_device{}()};
    // By address path.
    std::map<std::string, Picture> m_pictures;
    // Device id to the path of its latest stored picture.
    std::map<std::string, std::string> m_latest;
};

} // namespace ParceloraService
