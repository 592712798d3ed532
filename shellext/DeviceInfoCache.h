#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ZuvoShell {

// One device offered in the menu.
struct DeviceEntry
{
    std::u16string id;
    std::u16string name;
};

// Ids and names must stay below these many UTF-16 units.
constexpr std::size_t DeviceIdSize = 50;
constexpr std::size_t DeviceNameSize = 128;

constexpr std::size_t RecentDeviceCount = 5;
constexpr std::size_t MoreDeviceCount = 20;

// A cache file of the data folder.
std::string CacheFilePath(const std::string& dataPath, const std::string& fileName);

// Reads a whole regular file of 1 to size - 1 bytes in one read and puts a
// zero byte after it.
bool ReadSmallFile(const std::string& path, char* buffer, std::size_t size);

// Whether "enable.ini" of the data folder starts with the character 1.
bool IsMenuEnabled();

// Whether the id can name a device's icon file and travel on the main
// program's command line and through its instance hand-over: not empty, and no
// blanks or control characters, quotes, or separators (path, file list,
// hand-over).
bool IsSafeDeviceId(const std::u16string& id);

// Reads at most maximum entries of a device list ("id,name" lines); the first
// line that is not a valid entry ends the list.
void ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries,
                    std::size_t maximum);

} // namespace ZuvoShell
