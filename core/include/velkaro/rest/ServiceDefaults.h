#pragma once

namespace Velkaro {

// Built-in service addresses and the built-in API key. Each is only the
// default of a setting: the application and the driver program can replace
// every one of them.
struct ServiceDefaults
{
    static constexpr const char* ApiKey = "5f0c3e9a7d2b4c18a6e1f47b9d03c2e8";
    static constexpr const char* ApiUrl = "https://api.parcelora.example/api/v1/";
    static constexpr const char* PushUrl = "https://push.parcelora.example/push/v1/";
};

} // namespace Velkaro
