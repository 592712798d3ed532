/*
 * Derives this device's address, MAC and Wi-Fi BSSID from the adapter list of the installed
 * NetworkFacts, walking the adapters in list order. The address that localIpAddress chooses also
 * selects the adapter whose MAC is reported. Each function returns an empty string or -1 when the
 * list is unavailable or nothing matches.
 */
#include "velkaro/rest/NetworkLookup.h"

#include "velkaro/rest/NetworkFacts.h"

#include <arpa/inet.h>

#include <boost/format.hpp>

#include <cstring>
#include <iostream>

namespace Velkaro {

namespace {
// Loopback and link-local (APIPA) addresses are never registered in a name
// server, so they do not describe where this device can be reached.
bool publishable(const std::string& address)
{
    in_addr parsed;
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    const uint32_t host = ntohl(parsed.s_addr);
    const bool loopback = (host >> 24) == 127;
    const bool linkLocal = (host >> 16) == 0xA9FE;
    return host != 0 && !loopback && !linkLocal;
}
} // namespace

std::string localIpAddress()
{
    const auto adapters = NetworkFacts::current()->adapters();
    if (!adapters) {
        std::cerr << "GetAdaptersAddresses() failed...";
        return std::string();
    }
    // The first publishable address of the first up adapter wins, so adapter order decides between
    // several networks.
    for (const NetworkAdapter& adapter : *adapters) {
        if (!adapter.up)
            continue;
        for (const std::string& address : adapter.ipv4) {
            if (publishable(address))
                return address;
        }
    }
    return std::string();
}

int adapterMacAddress(unsigned char bytes[6])
{
    // Zeroed first, so a caller sees six zero bytes on every failure.
    std::memset(bytes, 0, 6);
    const std::string local = localIpAddress();
    const auto adapters = NetworkFacts::current()->adapters();
    if (local.empty() || !adapters)
        return -1;
    for (const NetworkAdapter& adapter : *adapters) {
        // Only an adapter's first address counts, as the adapter list of the
        // system names each adapter by it.
        if (adapter.ipv4.empty() || adapter.ipv4.front() != local)
            continue;
        if (!adapter.mac)
            return -1;
        std::memcpy(bytes, adapter.mac->data(), 6);
        return 0;
    }
    return -1;
}

int macAddress(unsigned char bytes[6])
{
    return adapterMacAddress(bytes);
}

std::string macAddressString()
{
    unsigned char b[6];
    if (macAddress(b) != 0)
        return std::string();
    // Upper-case hex with colons, for example "00:1A:2B:3C:4D:5E".
    return (boost::format("%1$02X:%2$02X:%3$02X:%4$02X:%5$02X:%6$02X") % int(b[0]) % int(b[1]) %
            int(b[2]) % int(b[3]) % int(b[4]) % int(b[5]))
        .str();
}

std::string wlanBssid()
{
    const auto adapters = NetworkFacts::current()->adapters();
    if (!adapters)
        return std::string();
    for (const NetworkAdapter& adapter : *adapters) {
        if (!adapter.up || !adapter.bssid)
            continue;
        const auto& b = *adapter.bssid;
        // Lower-case here, unlike the MAC text; only the first up adapter that has a BSSID is
        // reported.
        return (boost::format("%02x:%02x:%02x:%02x:%02x:%02x") % int(b[0]) % int(b[1]) % int(b[2]) %
                int(b[3]) % int(b[4]) % int(b[5]))
            .str();
    }
    return std::string();
}

} // namespace Velkaro
