#pragma once

#include "velkaro/rest/BaseInfo.h"

namespace Velkaro {

// The description of this computer and of the client program that
// registration and the device update send.
class LocalDeviceInfo : public BaseInfo
{
public:
    LocalDeviceInfo();

    void collect() override;
    // Sets the facts that are not empty; the application's descriptive strings
    // (appName, appVersion, osVersion, deviceLanguage) replace theirs.
    void toJson(Json::Value& object) const override;

    // MD5 of the MAC text: the id by which the service knows this machine.
    const std::string& deviceUid() const { return m_deviceUid; }
    const std::string& macAddress() const { return m_macAddress; }

private:
    std::string m_osVersion;
    std::string m_deviceUid;
    std::string m_modelNumber;
    std::string m_manufacturer;
    std::string m_macAddress;
    std::string m_carrier;
    std::string m_networkCountry;
    std::string m_phoneNumberHash;
    std::string m_appVersion;
    std::string m_deviceLanguage;
    std::string m_appName;
    std::string m_packageName;
};

} // namespace Velkaro
