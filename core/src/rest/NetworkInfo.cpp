/*
 * Records this device's reachable IPv4 address, its Wi-Fi BSSID and the HTTP server's listening
 * port, and writes them with the OS type as JSON.
 */
#include "velkaro/rest/NetworkInfo.h"

#include "velkaro/transport/HttpServer.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/rest/NetworkLookup.h"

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
    // Any BSSID from an up adapter means "wifi"; without one, the network is reported as
    // "ethernet", whatever the link really is.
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
