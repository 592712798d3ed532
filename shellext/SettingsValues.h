#pragma once

#include <string>

namespace ZuvoShell {

// The registry key of the main program's per-user values.
extern const char* const SettingsKeyPath;

// A value of that key, read anew at every call; empty when the key or value is
// missing or the value does not fit the 1024-byte buffer the host gives it.
std::string ReadSettingsValue(const std::string& name);

// The folder of the device-info cache.
std::string GetDataPath();
// The main program's full path.
std::string GetExePath();

} // namespace ZuvoShell
