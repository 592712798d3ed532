#pragma once

#include <string>

namespace ParceloraService {

// The "Authorization" header taken apart, before anything is checked against
// the state.
struct AuthorizationHeader
{
    enum class Kind
    {
        Absent,
        Basic,
        Bearer,
        // Present but unreadable: unknown scheme, bad Base64, no ":".
        Malformed
    };

    Kind kind = Kind::Absent;
    std::string deviceId;
    std::string password;
    std::string token;

    static AuthorizationHeader parse(bool present, const std::string& value);
};

} // namespace ParceloraService
