/*
 * Reads and writes one key's values. open and create resolve a key path to its folder through
 * RegistryPath and store it in m_folder, and an empty m_folder marks an unopened key. Each value
 * call loads the whole .values file, edits the list in memory and writes it all back.
 */
#include "compat/RegistryKey.h"

#include "compat/RegistryValueFile.h"
#include "compat/ResultCodes.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace ShellCompat {

std::uint32_t RegistryKey::open(RegistryHive hive, const std::string& keyPath, RegistryKey& key)
{
    std::string folder;
    std::uint32_t error = RegistryPath::find(hive, keyPath, folder);
    // On failure the key keeps its previous folder.
    if (error == ErrorCode::Success)
        key.m_folder = folder;
    return error;
}

std::uint32_t RegistryKey::create(RegistryHive hive, const std::string& keyPath, RegistryKey& key)
{
    std::string folder;
    std::uint32_t error = RegistryPath::create(hive, keyPath, folder);
    if (error == ErrorCode::Success)
        key.m_folder = folder;
    return error;
}

std::uint32_t RegistryKey::deleteTree(RegistryHive hive, const std::string& keyPath)
{
    std::string folder;
    std::uint32_t error = RegistryPath::find(hive, keyPath, folder);
    if (error != ErrorCode::Success)
        return error;
    std::error_code ec;
    // A filesystem error is mapped through errorCodeFromErrno; a missing key was already reported
    // by find.
    std::filesystem::remove_all(folder, ec);
    return ec ? errorCodeFromErrno(ec.value()) : ErrorCode::Success;
}

std::uint32_t RegistryKey::queryValue(const std::string& name, std::string& data,
                                      std::string* type) const
{
    if (!isOpen())
        return ErrorCode::InvalidParameter;
    std::vector<RegistryValueFile::Value> values;
    std::uint32_t error = RegistryValueFile::read(m_folder, values);
    if (error != ErrorCode::Success)
        return error;
    // The first case-insensitive match wins. An unknown name gives FileNotFound, and a missing
    // .values file reads as an empty key.
    for (const auto& value : values) {
        if (RegistryPath::sameName(value.name, name)) {
            data = value.data;
            if (type)
                *type = value.type;
            return ErrorCode::Success;
        }
    }
    return ErrorCode::FileNotFound;
}

std::uint32_t RegistryKey::setString(const std::string& name, const std::string& data)
{
    return setValue(name, TypeString, data);
}

std::uint32_t RegistryKey::setDword(const std::string& name, std::uint32_t value)
{
    // DWORDs are stored as decimal text, e.g. 4096 becomes "4096" with type REG_DWORD.
    return setValue(name, TypeDword, std::to_string(value));
}

std::uint32_t RegistryKey::setValue(const std::string& name, const std::string& type,
                                    const std::string& data)
{
    if (!isOpen())
        return ErrorCode::InvalidParameter;
    std::vector<RegistryValueFile::Value> values;
    std::uint32_t error = RegistryValueFile::read(m_folder, values);
    if (error != ErrorCode::Success)
        return error;
    bool replaced = false;
    // An existing value keeps its place and its stored name spelling and takes the new type and
    // data; a new name is appended at the end.
    for (auto& value : values) {
        if (RegistryPath::sameName(value.name, name)) {
            value.type = type;
            value.data = data;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        values.push_back({name, type, data});
    return RegistryValueFile::write(m_folder, values);
}

std::uint32_t RegistryKey::deleteValue(const std::string& name)
{
    if (!isOpen())
        return ErrorCode::InvalidParameter;
    std::vector<RegistryValueFile::Value> values;
    std::uint32_t error = RegistryValueFile::read(m_folder, values);
    if (error != ErrorCode::Success)
        return error;
    std::vector<RegistryValueFile::Value> kept;
    bool found = false;
    // Only the first case-insensitive match is dropped; later duplicates, if the file holds any,
    // are kept.
    for (auto& value : values) {
        if (!found && RegistryPath::sameName(value.name, name))
            found = true;
        else
            kept.push_back(value);
    }
    if (!found)
        return ErrorCode::FileNotFound;
    // The file is rewritten even when it becomes empty, leaving a .values file with no lines.
    return RegistryValueFile::write(m_folder, kept);
}

} // namespace ShellCompat
