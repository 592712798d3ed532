#pragma once

#include <optional>
#include <string>

namespace ParceloraService {

class Base64
{
public:
    // Standard alphabet. Accepts the text with its "=" padding or without it
    // (the client leaves the padding out); anything else that is not Base64
    // gives nothing.
    static std::optional<std::string> decode(const std::string& text);
};

} // namespace ParceloraService
