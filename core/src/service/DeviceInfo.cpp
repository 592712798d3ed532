/*
 * Fills device records from a device-list answer and can also download each profile picture. The
 * cancel check is consulted before each download and passed into it.
 */
#include "velkaro/service/DeviceInfo.h"

#include "velkaro/runtime/Json.h"
#include "velkaro/service/PictureTransfer.h"

namespace Velkaro {

void DeviceInfo::fromJson(const Json::Value& object, bool withPicture, const Cancel& canceled)
{
    profileUrl = jsonGetString(object, "profile_url", "");
    // The picture is cleared first, so a record never keeps an earlier picture when no download
    // happens.
    picture.clear();
    if (withPicture && !profileUrl.empty() && !(canceled && canceled()))
        downloadPicture(profileUrl, picture, canceled);
    profileName = jsonGetWString(object, "profile_name", L"");
    deviceName = jsonGetString(object, "device_name", "");
    deviceId = jsonGetString(object, "device_id", "");
    osType = jsonGetString(object, "os_type", "");
    hasPushId = jsonGetBool(object, "has_pushid", false);
}

std::vector<DeviceInfo> DeviceInfo::listFromAnswer(const Json::Value& answer, bool withPictures,
                                                   const Cancel& canceled)
{
    std::vector<DeviceInfo> devices;
    // Any answer without a device array gives an empty list.
    if (!answer.isObject() || !answer.isMember("device") || !answer["device"].isArray())
        return devices;
    const Json::Value& array = answer["device"];
    devices.resize(array.size());
    for (Json::ArrayIndex i = 0; i < array.size(); ++i)
        devices[i].fromJson(array[i], withPictures, canceled);
    return devices;
}

} // namespace Velkaro
