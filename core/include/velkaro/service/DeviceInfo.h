#pragma once

#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

namespace Velkaro {

// A device as the service lists it: one of the account's devices, a friend's
// device or a device nearby.
class DeviceInfo
{
public:
    // Asked between picture downloads; true stops them.
    using Cancel = std::function<bool()>;

    // Fills the record from a device object of the service. With withPicture
    // the picture at "profile_url" is downloaded; a failed download leaves it
    // empty.
    void fromJson(const Json::Value& object, bool withPicture, const Cancel& canceled = {});

    // The "device" array of a list answer, one record per element; pictures
    // are fetched one after another. An answer without such an array gives an
    // empty list.
    static std::vector<DeviceInfo> listFromAnswer(const Json::Value& answer, bool withPictures,
                                                  const Cancel& canceled = {});

    std::wstring profileName;
    std::vector<unsigned char> picture;
    std::string profileUrl;
    std::string deviceName;
    std::string deviceId;
    std::string osType;
    bool hasPushId = false;
};

} // namespace Velkaro
