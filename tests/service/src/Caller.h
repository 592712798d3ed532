#pragma once

#include <string>

namespace ParceloraService {

// Who a request was made by, once its credentials were checked.
struct Caller
{
    enum class Scheme
    {
        None,
        Basic,
        Bearer
    };

    Scheme scheme = Scheme::None;
    std::string deviceId;
    // Empty unless a user token was presented.
    std::string userId;
    // The Bearer token itself, empty otherwise.
    std::string token;

    static const char* schemeName(Scheme scheme);
};

} // namespace ParceloraService
