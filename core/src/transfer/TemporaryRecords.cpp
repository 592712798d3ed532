#include "velkaro/transfer/TemporaryRecords.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/ReceiveFolder.h"
#include "velkaro/transport/WideFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>

namespace Velkaro {

namespace {

// Below the program's data folder.
constexpr const char* RecordFolder = "partial";
constexpr const char* Heading = "parcelora-partial 2\n";
// Beside a record while it is written, then renamed over it.
constexpr const char* NewSuffix = ".new";
// A key's expiry is the service's time: a clock this far ahead of it does
// not yet remove what a key still valid left.
constexpr std::int64_t ClockAllowance = 24 * 3600;
// The most an honest record holds. A file's notes (the temporary file, what
// was made there, where the file was put, twice when it took another name)
// come to under 2.5 KB with names as long as a folder takes (255 bytes), and
// what its bytes showed to under 300 bytes more for every 16 MiB of them: a
// receive of 100,000 such files, or of 10 TB, notes under 250 MB. A record
// four times that is none: it is not read at all, since every receive that
// looks at it would have to hold it whole.
constexpr std::uint64_t MaxRecordBytes = 1024ull * 1024 * 1024;

struct DirectoryClose
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Record
{
    std::string key;
    std::string folder;
    std::int64_t expires = 0;
    std::unordered_map<std::string, TemporaryRecords::Entry> entries;
    std::unordered_map<std::string, TemporaryRecords::Placed> placed;
    std::unordered_map<std::string, TemporaryRecords::Claim> claims;
    // The key expired, and the file at the temporary file's name was proven
    // the download's only in part: it stays, and is not judged again while
    // it is found as it was then (see removeTemporaries).
    std::unordered_map<std::string, TemporaryRecords::Found> kept;
};

// A number in decimal. A file's notes are made as its bytes come: they are
// written straight into the text.
template <typename Number> void addNumber(std::string& out, Number value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

// A text of known length: its length in bytes, a space, the text, a newline.
void addText(std::string& out, const std::string& text)
{
    addNumber(out, text.size());
    out += ' ';
    out += text;
    out += '\n';
}

bool readText(const std::string& in, std::size_t& at, std::string& text)
{
    const std::size_t space = in.find(' ', at);
    if (space == std::string::npos || space == at || space - at > 9)
        return false;
    // Digits alone: a sign would make the length wrap and read backwards.
    std::size_t length = 0;
    for (std::size_t i = at; i < space; ++i) {
        if (in[i] < '0' || in[i] > '9')
            return false;
        length = length * 10 + static_cast<std::size_t>(in[i] - '0');
    }
    if (length >= in.size() - space - 1 || in[space + 1 + length] != '\n')
        return false;
    text = in.substr(space + 1, length);
    at = space + 1 + length + 1;
    return true;
}

void addIdentity(std::string& out, const FileIdentity& identity)
{
    addNumber(out, identity.device);
    out += ' ';
    addNumber(out, identity.inode);
    out += ' ';
    addNumber(out, identity.birthNs);
}

// A line of a stretch of the bytes written into the temporary file.
void addStretch(std::string& out, const std::string& temporary, std::uint64_t start,
                const NotedFile::Stretch& stretch)
{
    out += "s ";
    addNumber(out, start);
    out += ' ';
    addNumber(out, stretch.end);
    out += ' ';
    addNumber(out, stretch.checksum);
    out += ' ';
    out += temporary;
    out += '\n';
}

// The start of a line of kind: the sender's size and time, the file made.
void addFacts(std::string& out, char kind, std::uint64_t size, int time, const FileIdentity& made)
{
    out += kind;
    out += ' ';
    addNumber(out, size);
    out += ' ';
    addNumber(out, time);
    out += ' ';
    addIdentity(out, made);
}

// Reads a number and the space after it from text at next.
template <typename Number> bool readNumber(const char*& next, Number& value)
{
    char* end = nullptr;
    errno = 0;
    if (std::is_signed<Number>::value)
        value = static_cast<Number>(std::strtoll(next, &end, 10));
    else
        value = static_cast<Number>(std::strtoull(next, &end, 10));
    if (end == next || *end != ' ' || errno != 0)
        return false;
    next = end + 1;
    return true;
}

bool readIdentity(const char*& next, FileIdentity& identity)
{
    return readNumber(next, identity.device) && readNumber(next, identity.inode) &&
           readNumber(next, identity.birthNs);
}

void addFound(std::string& out, const TemporaryRecords::Found& found)
{
    addNumber(out, found.size);
    out += ' ';
    addNumber(out, found.timeNs);
    out += ' ';
    addNumber(out, found.changeNs);
    out += ' ';
    addIdentity(out, found.identity);
}

bool readFound(const char*& next, TemporaryRecords::Found& found)
{
    return readNumber(next, found.size) && readNumber(next, found.timeNs) &&
           readNumber(next, found.changeNs) && readIdentity(next, found.identity);
}

// A line of a leftover of an expired key kept as found (see prune).
void addKept(std::string& out, const std::string& temporary, const TemporaryRecords::Found& found)
{
    out += "k ";
    addFound(out, found);
    out += ' ';
    out += temporary;
    out += '\n';
}

// A file is noted as put in place, with the stretches of every byte of it,
// before it is moved: a run killed before the move left it at its temporary
// name, and the entry that names the file made there (the same identity,
// and stretches that agree as far as they go) knows it by them.
void givePlacedStretches(Record& record)
{
    std::map<std::tuple<std::uint64_t, std::uint64_t, std::int64_t>, NotedFile*> made;
    for (auto& [name, entry] : record.entries) {
        const FileIdentity& identity = entry.noted.made;
        if (identity.known())
            made[{identity.device, identity.inode, identity.birthNs}] = &entry.noted;
    }
    for (const auto& [sender, placed] : record.placed) {
        const FileIdentity& identity = placed.noted.made;
        const auto found = made.find({identity.device, identity.inode, identity.birthNs});
        if (found == made.end())
            continue;
        std::vector<NotedFile::Stretch>& stretches = found->second->stretches;
        const std::vector<NotedFile::Stretch>& whole = placed.noted.stretches;
        if (whole.size() > stretches.size() &&
            std::equal(stretches.begin(), stretches.end(), whole.begin()))
            stretches = whole;
    }
}

// A record that is no record at all names nobody. A note cut short by a
// crash (its line unfinished) is the last thing in it, and is left out.
// Notes made at once take their places before they are written: one that a
// crash kept from landing is a run of zero bytes between lines, and is left
// out as well. So is a note of a file named otherwise than plainly below the
// folder: no receive names its files so.
bool parse(const std::string& in, Record& record)
{
    const std::size_t heading = std::char_traits<char>::length(Heading);
    if (in.compare(0, heading, Heading) != 0)
        return false;
    std::size_t at = heading;
    if (!readText(in, at, record.key) || !readText(in, at, record.folder))
        return false;
    for (;;) {
        at = std::min(in.find_first_not_of('\0', at), in.size());
        const std::size_t end = in.find('\n', at);
        if (end == std::string::npos) {
            givePlacedStretches(record);
            return true;
        }
        // Numbers end in a space; a line ends in its name (none for "p",
        // "e", "h" and "g", whose names follow as texts).
        const bool numbersOnly = in[at] == 'p' || in[at] == 'e' || in[at] == 'h' || in[at] == 'g';
        const std::string line = in.substr(at, end - at) + (numbersOnly ? " " : "");
        at = end + 1;
        if (line.size() < 2 || line[1] != ' ')
            return false;
        const char* next = line.c_str() + 2;
        switch (line[0]) {
        case 't': {
            TemporaryRecords::Entry entry;
            if (!readNumber(next, entry.size) || !readNumber(next, entry.time) ||
                !readIdentity(next, entry.noted.made) || *next == '\0')
                return false;
            if (ReceiveFolder::isPlainName(next))
                record.entries[next] = entry;
            break;
        }
        case 'm': {
            FileIdentity made;
            if (!readIdentity(next, made) || *next == '\0')
                return false;
            const auto found = record.entries.find(next);
            if (found != record.entries.end()) {
                // Made anew: what was noted of the file before is no word
                // on this one.
                found->second.noted = NotedFile();
                found->second.noted.made = made;
                record.kept.erase(next);
            }
            break;
        }
        case 'k': {
            TemporaryRecords::Found kept;
            if (!readFound(next, kept) || *next == '\0')
                return false;
            if (record.entries.count(next))
                record.kept[next] = kept;
            break;
        }
        case 'h': {
            TemporaryRecords::Claim claim;
            std::string sender;
            if (!readNumber(next, claim.since) || *next != '\0' || !readText(in, at, sender) ||
                !readText(in, at, claim.temporary) || !readText(in, at, claim.name))
                return false;
            if (ReceiveFolder::isPlainName(claim.temporary) &&
                ReceiveFolder::isPlainName(claim.name))
                record.claims[sender] = std::move(claim);
            break;
        }
        case 'g': {
            TemporaryRecords::Found made;
            std::string sender;
            if (!readFound(next, made) || *next != '\0' || !readText(in, at, sender))
                return false;
            const auto found = record.claims.find(sender);
            if (found != record.claims.end())
                found->second.made = made;
            break;
        }
        case 's': {
            std::uint64_t start = 0;
            NotedFile::Stretch stretch;
            if (!readNumber(next, start) || !readNumber(next, stretch.end) ||
                !readNumber(next, stretch.checksum) || *next == '\0')
                return false;
            const auto found = record.entries.find(next);
            if (found != record.entries.end())
                found->second.noted.add(start, stretch);
            break;
        }
        case 'b': {
            // A sum of a few bytes, as earlier versions noted them: it
            // proves nothing of the others.
            std::uint64_t length = 0;
            std::int64_t timeNs = 0;
            std::uint64_t checksum = 0;
            if (!readNumber(next, length) || !readNumber(next, timeNs) ||
                !readNumber(next, checksum) || *next == '\0')
                return false;
            break;
        }
        case 'e':
            if (!readNumber(next, record.expires) || *next != '\0')
                return false;
            break;
        case 'p': {
            TemporaryRecords::Placed placed;
            std::string sender;
            if (!readNumber(next, placed.size) || !readNumber(next, placed.time) ||
                !readIdentity(next, placed.noted.made))
                return false;
            while (*next != '\0') {
                NotedFile::Stretch stretch;
                const std::uint64_t start = placed.noted.noted();
                if (!readNumber(next, stretch.end) || !readNumber(next, stretch.checksum))
                    return false;
                placed.noted.add(start, stretch);
            }
            if (!readText(in, at, sender) || !readText(in, at, placed.name))
                return false;
            if (ReceiveFolder::isPlainName(placed.name))
                record.placed[sender] = std::move(placed);
            break;
        }
        default:
            return false;
        }
    }
}

// Reads the whole record; false when it cannot be read. One larger than any
// honest record, also one that grows past that while it is read, reads as
// empty (which is no record).
bool readAll(int fd, std::string& text)
{
    text.clear();
    struct stat facts;
    if (::fstat(fd, &facts) != 0)
        return false;
    if (static_cast<std::uint64_t>(facts.st_size) > MaxRecordBytes)
        return true;
    text.reserve(static_cast<std::size_t>(facts.st_size));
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
        offset += static_cast<std::uint64_t>(n);
        if (offset > MaxRecordBytes) {
            text.clear();
            text.shrink_to_fit();
            return true;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, const std::string& text, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool isHeldAt(int fd, const std::string& path)
{
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// Opens and locks the record at path: exclusively for the download that
// holds it, shared for a look at someone else's record. -1 when it cannot be
// had (busy set when a download holds it).
int lockRecord(const std::string& path, bool holder, bool& busy)
{
    busy = false;
    // A record removed or replaced between the open and the lock is not the
    // record any more: it is opened again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (holder ? O_CREAT : 0), 0600);
        if (fd < 0)
            return -1;
        bool locked = ::flock(fd, (holder ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
        if (!locked && errno == EWOULDBLOCK && holder && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            // Only others looking at it hold it, each for a moment: the
            // holder waits for them.
            locked = ::flock(fd, LOCK_EX) == 0;
        } else if (!locked) {
            busy = errno == EWOULDBLOCK;
        }
        if (!locked) {
            ::close(fd);
            return -1;
        }
        if (isHeldAt(fd, path))
            return fd;
        ::close(fd);
    }
    return -1;
}

// Whether the record's folder cannot be reached now: it is not there (a
// drive away), or it is the mount point of a drive that is away, which the
// files made on another device than the folder is on now, and none on it,
// tell.
bool folderAway(const Record& record)
{
    struct stat facts;
    if (::stat(record.folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode))
        return true;
    bool here = false;
    bool elsewhere = false;
    const auto madeOn = [&](const FileIdentity& made) {
        if (made.known())
            (made.device == facts.st_dev ? here : elsewhere) = true;
    };
    for (const auto& entry : record.entries)
        madeOn(entry.second.noted.made);
    for (const auto& placed : record.placed)
        madeOn(placed.second.noted.made);
    return elsewhere && !here;
}

// Whether a file the record names may still be there: also when the folder
// cannot be reached now, or a name cannot be looked at.
bool anyFileLeft(const Record& record)
{
    if (record.entries.empty() && record.placed.empty())
        return false;
    if (folderAway(record))
        return true;
    struct stat facts;
    const auto there = [&](const std::string& name) {
        return ::lstat((record.folder + "/" + name).c_str(), &facts) == 0 ||
               (errno != ENOENT && errno != ENOTDIR);
    };
    for (const auto& entry : record.entries) {
        if (there(entry.first))
            return true;
    }
    for (const auto& placed : record.placed) {
        if (there(placed.second.name))
            return true;
    }
    return false;
}

// A rename is kept only once its folder is.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool expired(const Record& record)
{
    // Saturated: a key that expires at the end of time never does.
    constexpr std::int64_t Last = std::numeric_limits<std::int64_t>::max();
    const std::int64_t removable =
        record.expires > Last - ClockAllowance ? Last : record.expires + ClockAllowance;
    return record.expires != 0 && removable < std::time(nullptr);
}

// The key can be received no more: its download cannot go on. A file it
// wrote goes where the folder proves every byte of it the download's; the
// files it put in place stay, and so does whatever else took a name since.
// A file proven the download's only in part stays as well, and the record
// keeps naming it, so that it is never left without a record that knows it;
// kept tells what the file was like then (lines to add to the record), and
// while it stays so it is not read again: every later receive would read it
// whole, and nothing about it changes. The proof needs the folder: while it
// cannot be reached the record stays as it is, to be pruned once it can. So
// it does when stop gives up a read on the way; false then.
bool removeTemporaries(Record& record, const std::function<bool()>& stop, std::string& kept)
{
    ReceiveFolder folder;
    if (folderAway(record) || !folder.open(record.folder))
        return true;
    folder.stopReadingWhen(stop);
    ReceiveFolder::Looks looks;
    for (auto entry = record.entries.begin(); entry != record.entries.end();) {
        const std::string& name = entry->first;
        ReceiveFolder::Facts facts;
        const auto judged = record.kept.find(name);
        if (judged != record.kept.end() && folder.facts(name, facts, &looks) &&
            judged->second ==
                TemporaryRecords::Found{facts.size, facts.timeNs, facts.changeNs, facts.identity}) {
            ++entry;
            continue;
        }
        std::uint64_t proven = 0;
        switch (folder.removeWhole(name, entry->second.noted, &facts, &proven)) {
        case ReceiveFolder::Removal::Undecided:
            return false;
        case ReceiveFolder::Removal::Kept:
            // (A file proven whole that could not be removed is tried again.)
            if (proven < facts.size || facts.size == 0) {
                addKept(kept, name, {facts.size, facts.timeNs, facts.changeNs, facts.identity});
                logFormat(boost::format("%1%/%2%: left by a receive whose key expired, kept: only "
                                        "%3% of its %4% bytes are known as that receive's\n") %
                          record.folder % name % proven % facts.size);
            }
            ++entry;
            break;
        case ReceiveFolder::Removal::Removed:
        case ReceiveFolder::Removal::NotOwn:
            entry = record.entries.erase(entry);
            break;
        }
    }
    record.placed.clear();
    return true;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Adds lines to the record at path, which holds text and is looked at (not
// held): written beside it and renamed over it, as its holder stores it, by
// a name of its own, since others may look at it meanwhile. Its holder, who
// waits for the looks to end, then takes the record anew.
void addToRecord(const std::string& path, const std::string& folder, std::string text,
                 const std::string& lines)
{
    // A note cut short by a crash would run into the first line added.
    text.erase(text.rfind('\n') + 1);
    text += lines;
    std::string fresh = path + ".XXXXXX" + NewSuffix;
    const int fd = ::mkostemps(fresh.data(), static_cast<int>(std::strlen(NewSuffix)), O_CLOEXEC);
    if (fd < 0)
        return;
    if (writeAll(fd, text, 0) && ::fdatasync(fd) == 0 && ::rename(fresh.c_str(), path.c_str()) == 0)
        syncFolder(folder);
    else
        ::unlink(fresh.c_str());
    ::close(fd);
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

TemporaryRecords::Taken TemporaryRecords::take(const std::wstring& key, const std::string& folder,
                                               std::int64_t expires, std::function<bool()> stop)
{
    release(false);
    m_entries.clear();
    m_placed.clear();
    m_claims.clear();
    if (m_folder.empty())
        return Taken::Off;
    // The keys in the records are the user's business alone.
    if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST)
        return Taken::Unavailable;
    const std::string keyText = toUtf8(key);
    const std::string path = m_folder + "/" + md5Hex(keyText + '\n' + folder);
    bool busy = false;
    const int fd = lockRecord(path, true, busy);
    if (fd < 0)
        return busy ? Taken::Busy : Taken::Unavailable;
    std::string text;
    Record record;
    if (readAll(fd, text) && parse(text, record) && record.key == keyText &&
        record.folder == folder) {
        m_entries = std::move(record.entries);
        m_placed = std::move(record.placed);
        m_claims = std::move(record.claims);
    }
    {
        std::lock_guard<std::shared_mutex> lock(m_mutex);
        m_fd = fd;
        m_end = text.size();
        m_path = path;
        m_key = key;
        m_downloadFolder = folder;
        m_expires = expires;
    }
    prune(m_path, stop);
    return Taken::Held;
}

bool TemporaryRecords::isHeld() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_fd >= 0;
}

const TemporaryRecords::Entry* TemporaryRecords::find(const std::string& temporary) const
{
    const auto found = m_entries.find(temporary);
    return found == m_entries.end() ? nullptr : &found->second;
}

const TemporaryRecords::Placed* TemporaryRecords::placed(const std::string& senderName) const
{
    const auto found = m_placed.find(senderName);
    return found == m_placed.end() ? nullptr : &found->second;
}

const TemporaryRecords::Claim* TemporaryRecords::claim(const std::string& senderName) const
{
    const auto found = m_claims.find(senderName);
    return found == m_claims.end() ? nullptr : &found->second;
}

void TemporaryRecords::add(std::string& text, const std::string& temporary, const Entry& entry)
{
    addFacts(text, 't', entry.size, entry.time, entry.noted.made);
    text += ' ';
    text += temporary;
    text += '\n';
    std::uint64_t start = 0;
    for (const NotedFile::Stretch& stretch : entry.noted.stretches) {
        addStretch(text, temporary, start, stretch);
        start = stretch.end;
    }
}

void TemporaryRecords::addPlaced(std::string& text, const std::string& senderName,
                                 const Placed& placed)
{
    addFacts(text, 'p', placed.size, placed.time, placed.noted.made);
    for (const NotedFile::Stretch& stretch : placed.noted.stretches) {
        text += ' ';
        addNumber(text, stretch.end);
        text += ' ';
        addNumber(text, stretch.checksum);
    }
    text += '\n';
    addText(text, senderName);
    addText(text, placed.name);
}

void TemporaryRecords::addClaim(std::string& text, const std::string& senderName,
                                const Claim& claim)
{
    text += "h ";
    addNumber(text, claim.since);
    text += '\n';
    addText(text, senderName);
    addText(text, claim.temporary);
    addText(text, claim.name);
    if (claim.made) {
        text += "g ";
        addFound(text, *claim.made);
        text += '\n';
        addText(text, senderName);
    }
}

bool TemporaryRecords::store(const std::string& text)
{
    std::lock_guard<std::shared_mutex> lock(m_mutex);
    if (m_fd < 0)
        return false;
    std::string whole = Heading;
    addText(whole, toUtf8(m_key));
    addText(whole, m_downloadFolder);
    if (m_expires != 0)
        whole += "e " + std::to_string(m_expires) + "\n";
    whole += text;
    // Written beside the record and renamed over it: a crash leaves the old
    // record or the new one, never a mix. The new one is locked before it
    // takes the name, so that the record stays held throughout.
    const std::string fresh = m_path + NewSuffix;
    // Its bytes reach the disk before its name does, so that a power cut
    // too leaves one record or the other.
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeAll(fd, whole, 0) &&
        ::fdatasync(fd) == 0 && ::rename(fresh.c_str(), m_path.c_str()) == 0) {
        syncFolder(m_folder);
        ::close(m_fd);
        m_fd = fd;
        m_end = whole.size();
        return true;
    }
    if (fd >= 0) {
        ::close(fd);
        ::unlink(fresh.c_str());
    }
    // A record that no longer says what the download holds would mislead
    // a later run.
    releaseLocked(true);
    return false;
}

bool TemporaryRecords::noteMade(const std::string& temporary, const FileIdentity& made)
{
    std::string line = "m ";
    addIdentity(line, made);
    line += ' ';
    line += temporary;
    line += '\n';
    return note(line);
}

bool TemporaryRecords::noteEntry(const std::string& temporary, const Entry& entry)
{
    std::string line;
    add(line, temporary, entry);
    return note(line);
}

bool TemporaryRecords::notePlaced(const std::string& senderName, const Placed& placed)
{
    std::string lines;
    addPlaced(lines, senderName, placed);
    return note(lines);
}

bool TemporaryRecords::noteClaim(const std::string& senderName, const Claim& claim)
{
    Claim made = claim;
    made.made.reset();
    std::string lines;
    addClaim(lines, senderName, made);
    return note(lines);
}

bool TemporaryRecords::noteClaimed(const std::string& senderName, const Found& made)
{
    std::string lines = "g ";
    addFound(lines, made);
    lines += '\n';
    addText(lines, senderName);
    return note(lines);
}

bool TemporaryRecords::noteStretch(const std::string& temporary, std::uint64_t start,
                                   const NotedFile::Stretch& stretch)
{
    std::string line;
    addStretch(line, temporary, start, stretch);
    return note(line);
}

bool TemporaryRecords::note(const std::string& line)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_fd < 0)
            return true;
        if (writeAll(m_fd, line, m_end.fetch_add(line.size())))
            return true;
    }
    std::lock_guard<std::shared_mutex> lock(m_mutex);
    releaseLocked(true);
    return false;
}

void TemporaryRecords::release(bool remove)
{
    std::lock_guard<std::shared_mutex> lock(m_mutex);
    releaseLocked(remove);
}

void TemporaryRecords::releaseLocked(bool remove)
{
    if (m_fd < 0)
        return;
    // Removed while still held, so that nobody takes a record on its way
    // out; one that never said anything goes as well.
    if (remove || m_end == 0)
        ::unlink(m_path.c_str());
    ::close(m_fd);
    m_fd = -1;
}

void TemporaryRecords::prune(const std::string& own, const std::function<bool()>& stop) const
{
    std::unique_ptr<DIR, DirectoryClose> listing(::opendir(m_folder.c_str()));
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        // A record being written is its holder's alone.
        if (name == "." || name == ".." || endsWith(name, NewSuffix))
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
        bool stopped = false;
        if (readAll(fd, text)) {
            const bool read = parse(text, record);
            std::string kept;
            if (read && expired(record))
                stopped = !removeTemporaries(record, stop, kept);
            if (!read || !anyFileLeft(record))
                ::unlink(path.c_str());
            else if (!kept.empty())
                addToRecord(path, m_folder, std::move(text), kept);
        }
        ::close(fd);
        if (stopped)
            return;
    }
}

} // namespace Velkaro
