/*
 * Gathers the identity fields the service receives for this device and writes them as JSON string
 * members; collect runs from the constructor and can be called again to refresh the fields. The
 * MAC address comes from the network lookup. The device uid is the MD5 hex of that MAC text, so it
 * stays the same while the same adapter carries the local address.
 */
#include "velkaro/rest/LocalDeviceInfo.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/rest/NetworkLookup.h"

namespace Velkaro {

LocalDeviceInfo::LocalDeviceInfo()
{
    collect();
}

void LocalDeviceInfo::collect()
{
    // Resets the OS type first.
    BaseInfo::collect();
    m_osVersion.clear();
    m_macAddress = macAddressString();
    // An empty MAC, when no adapter matches, still yields a uid, and that uid is the same on every
    // such device.
    m_deviceUid = md5Hex(m_macAddress);
    m_modelNumber.clear();
    // Fixed values the service expects from this client family.
    m_manufacturer = "Microsoft";
    m_carrier.clear();
    m_networkCountry.clear();
    m_phoneNumberHash.clear();
    m_appVersion.clear();
    m_deviceLanguage.clear();
    m_appName = "Parcelora";
    m_packageName.clear();
}

void LocalDeviceInfo::toJson(Json::Value& object) const
{
    jsonSetString(object, "os_type", m_osType);
    jsonSetString(object, "os_version", m_osVersion);
    jsonSetString(object, "device_uid", m_deviceUid);
    jsonSetString(object, "model_number", m_modelNumber);
    jsonSetString(object, "manufacturer", m_manufacturer);
    jsonSetString(object, "mac_address", m_macAddress);
    jsonSetString(object, "carrier", m_carrier);
    jsonSetString(object, "network_country", m_networkCountry);
    jsonSetString(object, "phone_number_hash", m_phoneNumberHash);
    jsonSetString(object, "app_version", m_appVersion);
    jsonSetString(object, "device_language", m_deviceLanguage);
    jsonSetString(object, "app_name", m_appName);
    jsonSetString(object, "package_name", m_packageName);

    jsonSetString(object, "os_version", Velkaro::osVersion);
    jsonSetString(object, "device_language", Velkaro::deviceLanguage);
    jsonSetString(object, "app_name", Velkaro::appName);
    jsonSetString(object, "app_version", Velkaro::appVersion);
}

} // namespace Velkaro
