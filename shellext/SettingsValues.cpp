/*
 * Reads named string values of the main program from the per-user settings key, opening the key
 * again on every call. GetDataPath and GetExePath only pick the value name.
 */
#include "SettingsValues.h"

#include "compat/RegistryKey.h"
#include "compat/ResultCodes.h"
#include "compat/TextConversion.h"

namespace ZuvoShell {

using namespace ShellCompat;

const char* const SettingsKeyPath = "SOFTWARE\\Tolquin\\Parcelora";

namespace {
// Bytes of UTF-16 text, terminator included.
constexpr std::size_t ValueBufferBytes = 1024;
} // namespace

std::string ReadSettingsValue(const std::string& name)
{
    RegistryKey key;
    if (RegistryKey::open(RegistryHive::CurrentUser, SettingsKeyPath, key) != ErrorCode::Success)
        return {};
    std::string data;
    if (key.queryValue(name, data) != ErrorCode::Success)
        return {};
    // The length is counted in UTF-16 units plus a terminator, at two bytes each. So 511 units
    // need exactly 1024 bytes and pass, while 512 units need 1026 and give an empty result.
    if ((utf16Length(data) + 1) * 2 > ValueBufferBytes)
        return {};
    // Anything from the first zero byte on is dropped. A value with no zero byte is returned
    // whole.
    return data.substr(0, data.find('\0'));
}

std::string GetDataPath()
{
    return ReadSettingsValue("datapath");
}

std::string GetExePath()
{
    return ReadSettingsValue("exepath");
}

} // namespace ZuvoShell
