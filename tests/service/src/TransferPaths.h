#pragma once

namespace ParceloraService {

// Where the one transfer server of the double lives, and the paths it hands
// out in file URLs.
struct TransferPaths
{
    static constexpr const char* ServerId = "ts1";
    // Under it: "send", "recv", "relay/<token>/<index>", "thumbnail/<token>".
    static constexpr const char* Base = "/transfer/ts1/";
    static constexpr const char* Relay = "/transfer/ts1/relay/";
    static constexpr const char* Thumbnail = "/transfer/ts1/thumbnail/";
    // Direct-route files on a device's local HTTP server.
    static constexpr const char* Direct = "/parcelora/";
    // What the client replaces with the transfer server's host and port.
    static constexpr const char* ServerIpPlaceholder = "{SERVER_IP}";
};

} // namespace ParceloraService
