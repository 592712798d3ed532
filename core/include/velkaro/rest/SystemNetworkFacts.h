#pragma once

#include "velkaro/rest/NetworkFacts.h"

namespace Velkaro {

// The adapters of this machine: addresses and hardware addresses from
// getifaddrs, the link state and the wireless nature from /sys/class/net, and
// the associated access point from the wireless extensions.
class SystemNetworkFacts : public NetworkFacts
{
public:
    std::optional<std::vector<NetworkAdapter>> adapters() const override;
};

} // namespace Velkaro
