/*
 * Gathers the device's network facts once, at construction, and writes them as JSON fields; the
 * listen port is whatever the local HTTP server reports when collect runs.
 */
#include "velkaro/NetworkInfo.h"

#include "velkaro/HttpServer.h"
#include "velkaro/Json.h"
#include "velkaro/NetworkLookup.h"

namespace Velkaro {

NetworkInfo::NetworkInfo()
{
    collect();
}

void NetworkInfo::collect()
{
    BaseInfo::collect();
    m_deviceIp = localIpAddress();
    m_bssid = wlanBssid();
    // Without a wireless BSSID the network is taken as wired.
    m_networkType = m_bssid.empty() ? "ethernet" : "wifi";
    m_listenPort = HttpServer::port();
}

void NetworkInfo::toJson(Json::Value& object) const
{
    jsonSetString(object, "os_type", m_osType);
    jsonSetString(object, "network_type", m_networkType);
    jsonSetString(object, "device_ip", m_deviceIp);
    jsonSetString(object, "bssid", m_bssid);
    jsonSetInt(object, "listen_port", m_listenPort);
}

} // namespace Velkaro
