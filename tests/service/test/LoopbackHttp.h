#pragma once

#include <json/value.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace ParceloraTest {

// A plain HTTP exchange with the service double, free of any client logic, so
// the tests see exactly what the double answers.
class LoopbackHttp
{
public:
    struct Reply
    {
        // 0 when no answer came.
        long status = 0;
        // libcurl's result; 52 (CURLE_GOT_NOTHING) for a dropped connection.
        int curlCode = 0;
        std::string body;
        // Lower-case names.
        std::map<std::string, std::string> headers;

        Json::Value json() const;
    };

    // Sends one request. A non-empty body goes out as is. When cancel is given,
    // setting it aborts the exchange.
    static Reply call(const std::string& method, const std::string& url,
                      const std::string& body = std::string(),
                      const std::vector<std::string>& headers = {},
                      const std::atomic<bool>* cancel = nullptr);
};

// Base64 as the client writes it (no "=" padding unless asked for), written
// here without the client's code so the double is checked independently.
std::string base64(const std::string& bytes, bool padded = false);

} // namespace ParceloraTest
