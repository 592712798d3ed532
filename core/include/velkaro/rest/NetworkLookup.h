#pragma once

#include <string>

namespace Velkaro {

// Facts about this device's network, read from the installed NetworkFacts
// anew on every call. Every lookup fails soft: nothing found gives empty text.

// The first address of the first adapter that is up which a name server could
// publish (neither loopback nor link-local).
std::string localIpAddress();

// The hardware address of the adapter whose first address is localIpAddress().
// Fills six bytes (zeros on failure); 0 on success, -1 when none was found.
int macAddress(unsigned char bytes[6]);
int adapterMacAddress(unsigned char bytes[6]);

// That address as "0A:1B:2C:3D:4E:5F"; empty when none was found.
std::string macAddressString();

// The access point of the first connected wireless adapter as
// "00:11:22:aa:bb:cc"; empty when there is none or it is unknown.
std::string wlanBssid();

} // namespace Velkaro
