#include "DeviceInfoCache.h"

#include "SettingsValues.h"
#include "compat/FileDescriptor.h"
#include "compat/TextConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace ZuvoShell {

using namespace ShellCompat;

namespace {
constexpr std::size_t EnableFileBuffer = 100;
constexpr std::size_t DeviceListBuffer = 4000;
} // namespace

std::string CacheFilePath(const std::string& dataPath, const std::string& fileName)
{
    return dataPath + "/" + fileName;
}

bool ReadSmallFile(const std::string& path, char* buffer, std::size_t size)
{
    // Non-blocking, so a FIFO in place of the file cannot stall the host.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return false;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (info.st_size <= 0 || static_cast<std::size_t>(info.st_size) >= size)
        return false;
    auto length = static_cast<std::size_t>(info.st_size);
    ssize_t n = ::read(fd.get(), buffer, length);
    if (n < 0 || static_cast<std::size_t>(n) != length)
        return false;
    buffer[length] = '\0';
    return true;
}

bool IsMenuEnabled()
{
    std::string dataPath = GetDataPath();
    if (dataPath.empty())
        return false;
    std::array<char, EnableFileBuffer> buffer{};
    if (!ReadSmallFile(CacheFilePath(dataPath, "enable.ini"), buffer.data(), buffer.size()))
        return false;
    return buffer[0] == '1';
}

bool IsSafeDeviceId(const std::u16string& id)
{
    if (id.empty())
        return false;
    for (char16_t c : id) {
        if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xA0 || c == 0xFFFD)
            return false;
        switch (c) {
        case u'"':
        case u'\'':
        case u'`':
        case u'/':
        case u'\\':
        case u'|':
        case u'>':
        case u'<':
            return false;
        default:
            break;
        }
    }
    return true;
}

void ReadDeviceList(const std::string& path, std::vector<DeviceEntry>& entries, std::size_t maximum)
{
    entries.clear();
    std::array<char, DeviceListBuffer> buffer{};
    if (!ReadSmallFile(path, buffer.data(), buffer.size()))
        return;
    // The lists are UTF-8 by contract, whatever the locale of either side:
    // the main program writes them as UTF-8 explicitly, and this reads them
    // so without asking the host's locale.
    std::u16string text = toUtf16(std::string(buffer.data(), std::strlen(buffer.data())));

    std::size_t start = 0;
    while (entries.size() < maximum && start < text.size()) {
        // Line feeds in a row are one separator: empty lines vanish. A CR
        // before the LF stays part of the line.
        if (text[start] == u'\n') {
            ++start;
            continue;
        }
        std::size_t stop = text.find(u'\n', start);
        std::u16string line =
            text.substr(start, stop == std::u16string::npos ? std::u16string::npos : stop - start);
        start = stop == std::u16string::npos ? text.size() : stop + 1;

        std::size_t idStart = line.find_first_not_of(u',');
        if (idStart == std::u16string::npos)
            return;
        std::size_t comma = line.find(u',', idStart);
        if (comma == std::u16string::npos)
            return;
        std::u16string id = line.substr(idStart, comma - idStart);
        if (id.size() >= DeviceIdSize || !IsSafeDeviceId(id))
            return;
        std::u16string name = line.substr(comma + 1);
        if (name.empty() || name.size() >= DeviceNameSize)
            return;
        entries.push_back({id, name});
    }
}

} // namespace ZuvoShell
