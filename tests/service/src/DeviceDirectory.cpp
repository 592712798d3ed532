/*
 * Builds the device descriptions the list routes return, reading State and PictureStore only
 * through their toJson snapshots. describe() merges a device's reported profile with the address
 * of its stored picture. devicesOfUser() scans the token table for tokens carrying the user id
 * whose device is still registered.
 */
#include "DeviceDirectory.h"

#include "PictureStore.h"
#include "State.h"

#include <set>

namespace ParceloraService {

namespace {

std::string text(const Json::Value& object, const char* name)
{
    // A missing or non-string member reads as "", so a sparse profile still fills every field.
    return object.isObject() && object[name].isString() ? object[name].asString() : std::string();
}

} // namespace

std::optional<Json::Value> DeviceDirectory::describe(const std::string& deviceId,
                                                     const std::string& host) const
{
    // A copy of the rendered state; each call renders the whole state once.
    const Json::Value devices = m_state.toJson()["devices"];
    if (!devices.isMember(deviceId))
        return std::nullopt;
    const Json::Value& profile = devices[deviceId]["profile"];

    Json::Value out(Json::objectValue);
    const std::string picturePath = text(m_pictures.toJson()[deviceId], "path");
    out["profile_url"] =
        picturePath.empty() || host.empty() ? std::string() : "http://" + host + picturePath;
    out["profile_name"] = text(profile, "profile_name");
    // The client reports no name of the machine itself; its model stands in.
    std::string deviceName = text(profile, "device_name");
    out["device_name"] = deviceName.empty() ? text(profile, "model_number") : deviceName;
    out["device_id"] = deviceId;
    out["os_type"] = text(profile, "os_type");
    // True only for a non-empty push_id string.
    out["has_pushid"] = !text(profile, "push_id").empty();
    return out;
}

std::vector<std::string> DeviceDirectory::devicesOfUser(const std::string& userId) const
{
    std::set<std::string> ids;
    const Json::Value state = m_state.toJson();
    const Json::Value& tokens = state["tokens"];
    for (const std::string& token : tokens.getMemberNames()) {
        const Json::Value& t = tokens[token];
        const std::string deviceId = text(t, "device_id");
        // Tokens of devices no longer registered are skipped; the set merges a device holding
        // several user tokens and sorts the ids.
        if (text(t, "user_id") == userId && state["devices"].isMember(deviceId))
            ids.insert(deviceId);
    }
    return std::vector<std::string>(ids.begin(), ids.end());
}

} // namespace ParceloraService
