#pragma once

#include <string>

namespace Velkaro {

// Peers are always verified (libcurl's defaults). A private deployment or a
// test can name the CA bundle to verify against; empty means the system's.
// Set once at start-up, before the first task runs.
class TlsSettings
{
public:
    static void setCaFile(const std::string& path);
    static std::string caFile();
    // Applies the setting to a curl easy handle (passed as void* so that the
    // header does not pull in curl).
    static void apply(void* curlHandle);
};

} // namespace Velkaro
