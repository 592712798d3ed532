#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Velkaro {

// Whose bytes the temporary files of a download hold. One record per key and
// download folder, in the program's own data folder: for each temporary file
// of that download (by its name below the folder), the sender's size and
// modification time of the file whose bytes it holds. Only a download of the
// same key into the same folder may go on from them, and only while the
// sender's file is the same; a temporary file that no record names belongs
// to someone else.
//
// A download takes the record when it starts and holds it (an advisory lock)
// until it ends, so that two downloads of one key into one folder never write
// the same temporary file; the record is written when the download's names
// are known and when they change, and removed once nothing is left to go on
// from. Its cost does not grow with each file that arrives.
class TemporaryRecords
{
public:
    struct Entry
    {
        std::uint64_t size = 0;
        int time = 0;

        bool operator==(const Entry& other) const
        {
            return size == other.size && time == other.time;
        }
    };

    enum class Taken
    {
        // This object holds the record.
        Held,
        // Another download of the key into the folder holds it.
        Busy,
        // It cannot be kept: the data folder may not be written to.
        Unavailable,
        // No records are kept (no data folder).
        Off,
    };

    TemporaryRecords() = default;
    ~TemporaryRecords();
    TemporaryRecords(const TemporaryRecords&) = delete;
    TemporaryRecords& operator=(const TemporaryRecords&) = delete;

    // The records go below folder; with an empty folder none are kept.
    void setFolder(const std::wstring& folder);
    // Where they go; empty when none are kept.
    const std::string& location() const { return m_folder; }

    // Takes the record of key's download into folder (a canonical path) and
    // reads what it holds. Records of other downloads whose temporary files
    // are all gone, or that cannot be read, are removed on the way.
    Taken take(const std::wstring& key, const std::string& folder);
    bool isHeld() const { return m_fd >= 0; }

    // The entry of the temporary file name as the record held it when taken.
    const Entry* find(const std::string& temporary) const;
    void forget(const std::string& temporary) { m_entries.erase(temporary); }
    // The entries of the record as taken (those not forgotten).
    const std::unordered_map<std::string, Entry>& entries() const { return m_entries; }

    // Notes an entry in the text that store writes.
    static void add(std::string& text, const std::string& temporary, const Entry& entry);
    // Replaces what the held record says with text made by add; false when
    // it could not be written.
    bool store(const std::string& text);
    // Lets the record go, removing it first when nothing is left in it.
    void release(bool remove);

private:
    void prune(const std::string& own) const;

    std::string m_folder;
    std::string m_path;
    std::wstring m_key;
    std::string m_downloadFolder;
    int m_fd = -1;
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace Velkaro
