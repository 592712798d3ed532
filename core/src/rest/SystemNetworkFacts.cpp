/*
 * Lists the host's network adapters for callers of SystemNetworkFacts::adapters. Each getifaddrs
 * entry is folded into one adapter per base name, recording its up state, its IPv4 addresses and
 * its 6-byte hardware address. Sysfs entries under /sys/class/net then mark which adapters are
 * wireless. For a wireless adapter that is up, a SIOCGIWAP ioctl on a throwaway datagram socket
 * fills in the access point's address. Only a getifaddrs failure yields no list.
 */
#include "velkaro/rest/SystemNetworkFacts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/wireless.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace Velkaro {

namespace {
// Lets the unique_ptr hand the list back to freeifaddrs on every return path.
struct IfaddrsDeleter
{
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// Exists only as a handle for the ioctl. It closes the descriptor once, on destruction, and
// copying is deleted so no second close can happen. fd() is negative when socket() failed.
class Socket
{
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

using HardwareAddress = std::array<unsigned char, 6>;

// True only when each of the six bytes equals value.
bool allBytesAre(const HardwareAddress& bytes, unsigned char value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](unsigned char b) { return b == value; });
}

std::string sysfsPath(const std::string& adapter, const char* entry)
{
    return "/sys/class/net/" + adapter + "/" + entry;
}

// Any stat failure, not only a missing file, counts as absent.
bool sysfsExists(const std::string& adapter, const char* entry)
{
    struct stat info;
    return ::stat(sysfsPath(adapter, entry).c_str(), &info) == 0;
}

// Returns the first line without its newline, or an empty string when the file cannot be read.
std::string sysfsLine(const std::string& adapter, const char* entry)
{
    std::ifstream in(sysfsPath(adapter, entry));
    std::string line;
    std::getline(in, line);
    return line;
}

// The access point a wireless adapter is associated with, asked through the
// wireless extensions; an unassociated adapter reports all zeros, all ones or
// the 0x44 filler.
std::optional<HardwareAddress> associatedAccessPoint(const std::string& adapter)
{
    Socket socket;
    // The name plus its terminating zero must fit in ifr_name; the memset supplies that zero after
    // the copy.
    if (socket.fd() < 0 || adapter.size() >= IFNAMSIZ)
        return std::nullopt;
    iwreq request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.ifr_name, adapter.c_str(), adapter.size());
    if (::ioctl(socket.fd(), SIOCGIWAP, &request) < 0)
        return std::nullopt;
    HardwareAddress bssid;
    // The hardware address sits in the first six bytes of the returned sockaddr's sa_data.
    std::memcpy(bssid.data(), request.u.ap_addr.sa_data, bssid.size());
    if (allBytesAre(bssid, 0) || allBytesAre(bssid, 0xFF) || allBytesAre(bssid, 0x44))
        return std::nullopt;
    return bssid;
}

std::string baseName(const char* label)
{
    // Alias addresses come as "eth0:1"; they belong to "eth0".
    std::string name(label);
    // A name without ':' gets npos from find, so substr keeps it whole.
    return name.substr(0, name.find(':'));
}
} // namespace

std::optional<std::vector<NetworkAdapter>> SystemNetworkFacts::adapters() const
{
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0)
        return std::nullopt;
    // From here the list is freed on every return.
    std::unique_ptr<ifaddrs, IfaddrsDeleter> list(raw);

    // Ordered by interface index, the order in which the system numbers them.
    std::map<std::pair<unsigned, std::string>, NetworkAdapter> byIndex;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        const std::string name = baseName(entry->ifa_name);
        // The key also holds the name because if_nametoindex returns 0 for names it cannot
        // resolve, and those must not merge. operator[] creates the adapter on its first entry, so
        // adapters without any address still appear.
        NetworkAdapter& adapter = byIndex[{::if_nametoindex(name.c_str()), name}];
        adapter.name = name;
        // Each entry of a name overwrites this, so the last entry's flags decide. Both IFF_UP and
        // IFF_RUNNING are needed.
        adapter.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        if (!entry->ifa_addr)
            continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            char text[INET_ADDRSTRLEN] = {0};
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                adapter.ipv4.emplace_back(text);
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            HardwareAddress mac;
            // Only 6-byte link addresses are kept, and an all-zero one leaves mac unset.
            if (link->sll_halen == mac.size()) {
                std::memcpy(mac.data(), link->sll_addr, mac.size());
                if (!allBytesAre(mac, 0))
                    adapter.mac = mac;
            }
        }
    }

    std::vector<NetworkAdapter> adapters;
    // Iterates by interface index, then by name.
    for (auto& [key, adapter] : byIndex) {
        const bool wireless =
            sysfsExists(adapter.name, "wireless") || sysfsExists(adapter.name, "phy80211");
        // The operstate text must read exactly "up". Adapters that fail this keep their default
        // bssid.
        if (wireless && sysfsLine(adapter.name, "operstate") == "up")
            adapter.bssid = associatedAccessPoint(adapter.name);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

} // namespace Velkaro
