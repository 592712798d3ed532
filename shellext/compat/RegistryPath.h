#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ShellCompat {

enum class RegistryHive
{
    CurrentUser,
    ClassesRoot,
};

// Where keys of the registry store live on disk (docs/registry-store.md): one
// folder per key part below the hive's folder, with the bytes a folder name
// cannot hold written as %XX.
class RegistryPath
{
public:
    // $PARCELORA_REGISTRY_ROOT, else $XDG_CONFIG_HOME/parcelora/registry, else
    // $HOME/.config/parcelora/registry, with the passwd entry's home folder
    // for an unset or empty HOME.
    static std::string root();
    static std::string hiveFolder(RegistryHive hive);

    // Splits a key path at backslashes; nothing when a part is empty, "." or
    // "..".
    static std::optional<std::vector<std::string>> split(const std::string& keyPath);

    static std::string escape(const std::string& part);
    static std::string unescape(const std::string& folderName);

    // Key part names compare case-insensitively for ASCII letters.
    static bool sameName(const std::string& a, const std::string& b);

    // The folder of an existing key, matching parts case-insensitively; an
    // error code (FileNotFound, InvalidParameter, ...) when there is none.
    static std::uint32_t find(RegistryHive hive, const std::string& keyPath, std::string& folder);
    // Like find, creating missing parts (folders with mode 0700).
    static std::uint32_t create(RegistryHive hive, const std::string& keyPath, std::string& folder);

private:
    static std::uint32_t walk(RegistryHive hive, const std::string& keyPath, bool create,
                              std::string& folder);
};

} // namespace ShellCompat
