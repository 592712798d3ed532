#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ShellCompat {

// The ".values" file of one key: one "<name>\t<type>\t<data>\n" line per
// value, in the order the values were first written.
class RegistryValueFile
{
public:
    struct Value
    {
        std::string name;
        std::string type;
        std::string data;
    };

    static std::string escape(const std::string& text);
    static std::string unescape(const std::string& text);

    static std::vector<Value> parse(const std::string& content);
    static std::string serialize(const std::vector<Value>& values);

    // Reads the values of the key folder; a missing file is an empty key.
    static std::uint32_t read(const std::string& folder, std::vector<Value>& values);
    // Replaces the file atomically (temporary file, mode 0600, then rename).
    static std::uint32_t write(const std::string& folder, const std::vector<Value>& values);
};

} // namespace ShellCompat
