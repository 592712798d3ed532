#pragma once

#include "compat/RegistryPath.h"

#include <cstdint>
#include <string>

namespace ShellCompat {

// An open key of the registry store. Every call returns a system error code
// (ErrorCode::Success, FileNotFound, ...). Value names compare
// case-insensitively for ASCII letters; the empty name is the default value.
class RegistryKey
{
public:
    static constexpr const char* TypeString = "REG_SZ";
    static constexpr const char* TypeDword = "REG_DWORD";

    static std::uint32_t open(RegistryHive hive, const std::string& keyPath, RegistryKey& key);
    // Opens the key, creating it and its missing parents.
    static std::uint32_t create(RegistryHive hive, const std::string& keyPath, RegistryKey& key);
    // Removes the key with everything below it; FileNotFound when it is missing.
    static std::uint32_t deleteTree(RegistryHive hive, const std::string& keyPath);

    bool isOpen() const { return !m_folder.empty(); }
    const std::string& folder() const { return m_folder; }

    std::uint32_t queryValue(const std::string& name, std::string& data,
                             std::string* type = nullptr) const;
    std::uint32_t setString(const std::string& name, const std::string& data);
    std::uint32_t setDword(const std::string& name, std::uint32_t value);
    std::uint32_t deleteValue(const std::string& name);

private:
    std::uint32_t setValue(const std::string& name, const std::string& type,
                           const std::string& data);

    std::string m_folder;
};

} // namespace ShellCompat
