#pragma once

#include "velkaro/rest/BaseInfo.h"

namespace Velkaro {

// The network this device is on and the port of its local HTTP server, so
// that peers nearby can try a direct connection.
class NetworkInfo : public BaseInfo
{
public:
    NetworkInfo();

    void collect() override;
    void toJson(Json::Value& object) const override;

    const std::string& networkType() const { return m_networkType; }
    const std::string& deviceIp() const { return m_deviceIp; }
    const std::string& bssid() const { return m_bssid; }
    int listenPort() const { return m_listenPort; }

private:
    std::string m_networkType;
    std::string m_deviceIp;
    std::string m_bssid;
    int m_listenPort = 8080;
};

} // namespace Velkaro
