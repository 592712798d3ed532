/*
 * Maps backslash-separated key paths onto nested folders below a per-hive folder. split rejects
 * bad parts. walk then resolves each part with findChild, which matches unescaped folder names
 * case-insensitively and prefers an exact spelling. In create mode walk also makes the missing
 * folders, naming them with escape. escape and unescape translate bytes that a folder name cannot
 * hold to and from %XX.
 */
#include "compat/RegistryPath.h"

#include "compat/ResultCodes.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ShellCompat {

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $HOME, else the home folder of this user's passwd entry (what the main
// program takes too, so both find the same store); empty when neither is
// known.
std::string homeFolder()
{
    std::string home = env("HOME");
    if (!home.empty())
        return home;
    // sysconf may return -1 when there is no fixed limit, and 16384 bytes is then used as the
    // buffer size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return std::string();
    return found->pw_dir;
}

char lowerAscii(char c)
{
    // Only ASCII letters fold; bytes of UTF-8 sequences compare exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and its missing parents, owner-only.
std::uint32_t makeFolders(const std::string& path)
{
    // Recursion climbs to the first existing ancestor, then creates each level downward, e.g. for
    // a/b/c with only a present it makes a/b and then a/b/c.
    if (isDirectory(path))
        return ErrorCode::Success;
    std::string::size_type slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::uint32_t parent = makeFolders(path.substr(0, slash));
        if (parent != ErrorCode::Success)
            return parent;
    }
    // EEXIST is tolerated; the final check then turns a non-folder of that name into PathNotFound.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errorCodeFromErrno(errno);
    return isDirectory(path) ? ErrorCode::Success : ErrorCode::PathNotFound;
}

// The folder below parent that holds the key part, exact spelling first.
std::optional<std::string> findChild(const std::string& parent, const std::string& part, int& error)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(parent.c_str()), &::closedir);
    if (!dir) {
        error = errno;
        return std::nullopt;
    }
    // error stays 0 when the folder was readable, letting walk tell a missing key from a read
    // failure.
    error = 0;
    std::vector<std::string> candidates;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        // ".values", its temporary files, "." and ".." are never key folders:
        // a key part that starts with a dot is stored escaped.
        if (name.empty() || name[0] == '.')
            continue;
        if (RegistryPath::sameName(RegistryPath::unescape(name), part))
            candidates.push_back(name);
    }
    // Sorting makes the choice among several matching spellings the same on every call, e.g. with
    // "Foo" and "foo" both present a lookup for "FOO" takes "Foo".
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& name : candidates) {
        if (RegistryPath::unescape(name) == part && isDirectory(parent + "/" + name))
            return name;
    }
    // Without an exact spelling, the first case-insensitive match in sorted order is used; entries
    // that are not folders are skipped.
    for (const std::string& name : candidates) {
        if (isDirectory(parent + "/" + name))
            return name;
    }
    return std::nullopt;
}

} // namespace

std::string RegistryPath::root()
{
    // The override variable wins, then XDG_CONFIG_HOME; each is used only when non-empty.
    std::string configured = env("PARCELORA_REGISTRY_ROOT");
    if (!configured.empty())
        return configured;
    std::string config = env("XDG_CONFIG_HOME");
    if (!config.empty())
        return config + "/parcelora/registry";
    return homeFolder() + "/.config/parcelora/registry";
}

std::string RegistryPath::hiveFolder(RegistryHive hive)
{
    return root() +
           (hive == RegistryHive::CurrentUser ? "/HKEY_CURRENT_USER" : "/HKEY_CLASSES_ROOT");
}

std::optional<std::vector<std::string>> RegistryPath::split(const std::string& keyPath)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        // E.g. "Software\App" gives {"Software", "App"}. A leading, trailing or doubled backslash
        // yields an empty part and fails the split, and so does an empty path.
        std::string::size_type stop = keyPath.find('\\', start);
        std::string part =
            keyPath.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        parts.push_back(part);
        if (stop == std::string::npos)
            break;
        start = stop + 1;
    }
    return parts;
}

std::string RegistryPath::escape(const std::string& part)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string result;
    for (std::size_t i = 0; i < part.size(); ++i) {
        auto byte = static_cast<unsigned char>(part[i]);
        // '%', '/', bytes below 0x20 and a leading dot (which findChild skips) are encoded, e.g.
        // ".cfg" becomes "%2Ecfg" and "a%b" becomes "a%25b".
        if (byte == '%' || byte == '/' || byte < 0x20 || (i == 0 && byte == '.')) {
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0xF];
        } else {
            result += part[i];
        }
    }
    return result;
}

std::string RegistryPath::unescape(const std::string& folderName)
{
    std::string result;
    for (std::size_t i = 0; i < folderName.size(); ++i) {
        // Needs two hex digits after '%': "%2e" decodes in either case, while a stray '%' or "%zz"
        // is kept as it stands.
        if (folderName[i] == '%' && i + 2 < folderName.size() && hexValue(folderName[i + 1]) >= 0 &&
            hexValue(folderName[i + 2]) >= 0) {
            result +=
                static_cast<char>(hexValue(folderName[i + 1]) * 16 + hexValue(folderName[i + 2]));
            i += 2;
        } else {
            result += folderName[i];
        }
    }
    return result;
}

bool RegistryPath::sameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

std::uint32_t RegistryPath::find(RegistryHive hive, const std::string& keyPath, std::string& folder)
{
    return walk(hive, keyPath, false, folder);
}

std::uint32_t RegistryPath::create(RegistryHive hive, const std::string& keyPath,
                                   std::string& folder)
{
    return walk(hive, keyPath, true, folder);
}

std::uint32_t RegistryPath::walk(RegistryHive hive, const std::string& keyPath, bool create,
                                 std::string& folder)
{
    auto parts = split(keyPath);
    if (!parts)
        return ErrorCode::InvalidParameter;
    std::string current = hiveFolder(hive);
    // Only create mode makes the hive folder. When the hive is missing, find fails through the
    // opendir error in findChild, which is FileNotFound for ENOENT.
    if (create) {
        std::uint32_t made = makeFolders(current);
        if (made != ErrorCode::Success)
            return made;
    }
    for (const std::string& part : *parts) {
        int error = 0;
        auto child = findChild(current, part, error);
        // A folder is made only when the parent was readable but had no match; an opendir failure
        // is reported instead.
        if (!child && create && error == 0) {
            std::string path = current + "/" + escape(part);
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                return errorCodeFromErrno(errno);
            // A writer of the other side may have won the race with another
            // spelling; use whatever is there now.
            child = findChild(current, part, error);
        }
        // A failed lookup reports the opendir errno when there was one, otherwise FileNotFound.
        if (!child)
            return error != 0 ? errorCodeFromErrno(error) : ErrorCode::FileNotFound;
        // current accumulates the actual on-disk spellings, not the requested ones.
        current += "/" + *child;
    }
    folder = current;
    return ErrorCode::Success;
}

} // namespace ShellCompat
