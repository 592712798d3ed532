#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ParceloraService {

class Router;

// The partner's conversion-tracking pixel endpoint: "POST /ping/?psh=<sig>"
// with a short text body. As the partner does, it checks that the signature
// is the SHA-1 (40 lower-case hex digits) of its shared credential followed by
// the body: 200 when it is, 403 "bad_signature" when not. Every ping is kept,
// valid or not.
class ConversionPing
{
public:
    static constexpr const char* Path = "/ping/";
    // The client's built-in signing credential.
    static constexpr const char* DefaultCredential = "RV6VJcPZ2bBQH73Ft0PaKT0ntCjAMntq";

    static bool owns(const std::string& path);
    HttpResponse handle(const HttpRequest& request);

    // "GET /control/pings" and "POST /control/ping" (the credential).
    void addControlRoutes(Router& router);
    void clear();

    static std::string sha1Hex(const std::string& bytes);

private:
    struct Ping
    {
        std::string signature;
        std::string body;
        std::string contentType;
        bool valid = false;
        std::int64_t timeMs = 0;
    };

    Json::Value toJson() const;

    mutable std::mutex m_mutex;
    std::string m_credential = DefaultCredential;
    std::vector<Ping> m_pings;
};

} // namespace ParceloraService
