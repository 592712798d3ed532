#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velkaro {

// One network adapter as the operating system reports it.
struct NetworkAdapter
{
    std::string name;
    // Operationally up: enabled and with a link.
    bool up = false;
    // IPv4 addresses in dotted form, in the order the system lists them.
    std::vector<std::string> ipv4;
    // Hardware address; nothing when the adapter has none (loopback).
    std::optional<std::array<unsigned char, 6>> mac;
    // The access point a connected wireless adapter is associated with;
    // nothing for wired adapters, unconnected ones and when it is unknown.
    std::optional<std::array<unsigned char, 6>> bssid;
};

// Where the device and network descriptions get their adapters from. The
// process uses the system's adapters unless a test installs fixed ones.
class NetworkFacts
{
public:
    virtual ~NetworkFacts() = default;

    // Nothing when the adapters cannot be listed at all.
    virtual std::optional<std::vector<NetworkAdapter>> adapters() const = 0;

    // The facts in use; never null.
    static std::shared_ptr<const NetworkFacts> current();
    // Replaces the facts for the whole process; null goes back to the system's.
    static void install(std::shared_ptr<const NetworkFacts> facts);
};

} // namespace Velkaro
