#pragma once

#include <json/value.h>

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
};

} // namespace ParceloraService
