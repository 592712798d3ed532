#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>

namespace ParceloraService {

// Strict parsing and compact writing of JSON text; neither ever throws.
class JsonText
{
public:
    // Parses a whole document; on failure leaves a short reason in error.
    static bool parse(const std::string& text, Json::Value& out, std::string& error);
    // One line, no trailing newline.
    static std::string compact(const Json::Value& value);
    // The length of the well-formed UTF-8 sequence that starts at at (1 for
    // ASCII), or 0 when it is not one.
    static std::size_t utf8Length(const std::string& text, std::size_t at);
};

} // namespace ParceloraService
