#include "velkaro/transfer/TemporaryRecords.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/WideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace Velkaro {

namespace {

// Below the program's data folder.
constexpr const char* RecordFolder = "partial";
constexpr const char* Heading = "parcelora-partial 1\n";

struct DirectoryClose
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Record
{
    std::string key;
    std::string folder;
    std::unordered_map<std::string, TemporaryRecords::Entry> entries;
};

// A text of known length: its length in bytes, a space, the text, a newline.
void addText(std::string& out, const std::string& text)
{
    out += std::to_string(text.size());
    out += ' ';
    out += text;
    out += '\n';
}

bool readText(const std::string& in, std::size_t& at, std::string& text)
{
    const std::size_t space = in.find(' ', at);
    if (space == std::string::npos || space == at || space - at > 9)
        return false;
    const std::size_t length = std::strtoul(in.c_str() + at, nullptr, 10);
    if (space + 1 + length + 1 > in.size() || in[space + 1 + length] != '\n')
        return false;
    text = in.substr(space + 1, length);
    at = space + 1 + length + 1;
    return true;
}

// A record that was cut short, or is no record at all, names nobody.
bool parse(const std::string& in, Record& record)
{
    const std::size_t heading = std::char_traits<char>::length(Heading);
    if (in.compare(0, heading, Heading) != 0)
        return false;
    std::size_t at = heading;
    if (!readText(in, at, record.key) || !readText(in, at, record.folder))
        return false;
    std::size_t count = 0;
    while (at < in.size()) {
        const std::size_t end = in.find('\n', at);
        if (end == std::string::npos)
            return false;
        const std::string line = in.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 4, "end ") == 0)
            return at == in.size() && line.substr(4) == std::to_string(count);
        char* next = nullptr;
        TemporaryRecords::Entry entry;
        entry.size = std::strtoull(line.c_str(), &next, 10);
        if (*next != ' ')
            return false;
        entry.time = static_cast<int>(std::strtol(next + 1, &next, 10));
        if (*next != ' ' || next[1] == '\0')
            return false;
        record.entries[std::string(next + 1)] = entry;
        ++count;
    }
    return false;
}

bool readAll(int fd, std::string& text)
{
    text.clear();
    char buffer[65536];
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

// Opens and locks the record at path for this process alone; -1 when it
// cannot be had (busy set when another holds it).
int lockRecord(const std::string& path, bool create, bool& busy)
{
    busy = false;
    // A record removed by its holder between the open and the lock is not
    // the record any more: it is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (fd < 0)
            return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

bool anyTemporaryLeft(const Record& record)
{
    struct stat facts;
    for (const auto& [name, entry] : record.entries) {
        if (::lstat((record.folder + "/" + name).c_str(), &facts) == 0)
            return true;
    }
    return false;
}

} // namespace

TemporaryRecords::~TemporaryRecords()
{
    release(false);
}

void TemporaryRecords::setFolder(const std::wstring& folder)
{
    m_folder = folder.empty() ? std::string() : WideFile::nativePath(folder) + "/" + RecordFolder;
}

TemporaryRecords::Taken TemporaryRecords::take(const std::wstring& key, const std::string& folder)
{
    release(false);
    m_entries.clear();
    if (m_folder.empty())
        return Taken::Off;
    // The keys in the records are the user's business alone.
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Taken::Unavailable;
    const std::string keyText = toUtf8(key);
    m_path = m_folder + "/" + md5Hex(keyText + '\n' + folder);
    bool busy = false;
    m_fd = lockRecord(m_path, true, busy);
    if (m_fd < 0)
        return busy ? Taken::Busy : Taken::Unavailable;
    m_key = key;
    m_downloadFolder = folder;
    std::string text;
    Record record;
    if (readAll(m_fd, text) && parse(text, record) && record.key == keyText &&
        record.folder == folder)
        m_entries = std::move(record.entries);
    prune(m_path);
    return Taken::Held;
}

const TemporaryRecords::Entry* TemporaryRecords::find(const std::string& temporary) const
{
    const auto found = m_entries.find(temporary);
    return found == m_entries.end() ? nullptr : &found->second;
}

void TemporaryRecords::add(std::string& text, const std::string& temporary, const Entry& entry)
{
    text += std::to_string(entry.size);
    text += ' ';
    text += std::to_string(entry.time);
    text += ' ';
    text += temporary;
    text += '\n';
}

bool TemporaryRecords::store(const std::string& text)
{
    if (m_fd < 0)
        return false;
    std::size_t count = 0;
    for (const char c : text)
        count += c == '\n';
    std::string whole = Heading;
    addText(whole, toUtf8(m_key));
    addText(whole, m_downloadFolder);
    whole += text;
    whole += "end " + std::to_string(count) + "\n";
    // Emptied first: a record cut short by a crash lacks its end and names
    // nobody, so no mix of two versions is ever read.
    if (::ftruncate(m_fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < whole.size()) {
        const ssize_t n =
            ::pwrite(m_fd, whole.data() + done, whole.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void TemporaryRecords::release(bool remove)
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that nobody takes a record on its way out.
    if (remove)
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

void TemporaryRecords::prune(const std::string& own) const
{
    std::unique_ptr<DIR, DirectoryClose> listing(::opendir(m_folder.c_str()));
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = m_folder + "/" + name;
        if (path == own)
            continue;
        bool busy = false;
        const int fd = lockRecord(path, false, busy);
        if (fd < 0)
            continue;
        std::string text;
        Record record;
        if (readAll(fd, text) && (!parse(text, record) || !anyTemporaryLeft(record)))
            ::unlink(path.c_str());
        ::close(fd);
    }
}

} // namespace Velkaro
