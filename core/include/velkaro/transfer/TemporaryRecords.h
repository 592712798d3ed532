#pragma once

#include "velkaro/transfer/NotedFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace Velkaro {

// What a download left in the download folder for a later run of it to go
// on from. One record per key and download folder, in the program's own data
// folder: for each temporary file of that download (by its name below the
// folder) the sender's size and modification time of the file whose bytes it
// holds, and what the download noted of the file it made there (see
// NotedFile); and for each file the download put in place, its name there and
// the same notes. Only a download of the same key into the same folder may go
// on from them, only while the sender's file is the same, and only from the
// bytes the notes prove to be the download's (see ReceiveFolder::written):
// whatever else stands at such a name belongs to someone else. A key can be
// received only until it expires: a record of a key expired is removed with
// the temporary files it proves its own to the last byte.
//
// A download takes the record when it starts and holds it (an advisory lock)
// until it ends, so that two downloads of one key into one folder never write
// the same temporary file. The record is replaced whole (written beside it,
// then renamed over it) when the download's names are known and when they
// change; a file made or put in place meanwhile is noted by lines added at
// its end, and so is each stretch of a file's bytes as it arrives. It is
// removed once nothing is left to go on from; a record of a download folder
// that cannot be reached (a drive away) stays until its key expired and the
// folder can be reached again.
class TemporaryRecords
{
public:
    // What a file found at a name was like when it was judged.
    struct Found
    {
        std::uint64_t size = 0;
        std::int64_t timeNs = 0;
        std::int64_t changeNs = 0;
        FileIdentity identity;

        bool operator==(const Found& other) const
        {
            return size == other.size && timeNs == other.timeNs && changeNs == other.changeNs &&
                   identity == other.identity;
        }
    };

    struct Entry
    {
        std::uint64_t size = 0;
        int time = 0;
        // The file the download made, and what it noted of its bytes.
        NotedFile noted;

        bool sameSource(std::uint64_t otherSize, int otherTime) const
        {
            return size == otherSize && time == otherTime;
        }
    };

    // A file of the download put in place, by the name the sender gave it.
    struct Placed
    {
        std::string name;
        std::uint64_t size = 0;
        int time = 0;
        NotedFile noted;
    };

    // A name a file of the download was claimed for by an empty file, to be
    // moved over it, where the folder cannot refuse to replace on a move
    // (see ReceiveFolder::place), by the sender's name of the file.
    struct Claim
    {
        // The temporary file moved, and the name below the folder.
        std::string temporary;
        std::string name;
        // The clock's seconds just before the empty file was made.
        std::int64_t since = 0;
        // The empty file as it was made, once that was noted.
        std::optional<Found> made;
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
    // reads what it holds; the key can be received until expires (seconds
    // since 1970; 0: unknown). Records of other downloads whose files are all
    // gone, whose keys expired, or that cannot be read, are removed on the
    // way; looking at them never makes a download lose its own. Once stop
    // says so, the reads that prove an expired key's files are given up and
    // the records left are kept for a later download.
    Taken take(const std::wstring& key, const std::string& folder, std::int64_t expires = 0,
               std::function<bool()> stop = nullptr);
    bool isHeld() const;

    // The entry of the temporary file name as the record held it when taken.
    const Entry* find(const std::string& temporary) const;
    void forget(const std::string& temporary) { m_entries.erase(temporary); }
    // The entries of the record as taken (those not forgotten).
    const std::unordered_map<std::string, Entry>& entries() const { return m_entries; }
    // Where the record said the sender's file name was put in place.
    const Placed* placed(const std::string& senderName) const;
    // Whether it said any file was put in place.
    bool anyPlaced() const { return !m_placed.empty(); }
    // The last name it said the sender's file name was claimed for.
    const Claim* claim(const std::string& senderName) const;

    // Notes an entry in the text that store writes.
    static void add(std::string& text, const std::string& temporary, const Entry& entry);
    static void addPlaced(std::string& text, const std::string& senderName, const Placed& placed);
    static void addClaim(std::string& text, const std::string& senderName, const Claim& claim);
    // Replaces what the held record says with text made by add and
    // addPlaced; false (the record then goes) when it could not be written.
    bool store(const std::string& text);
    // Notes in the held record (if any) that the download made the
    // temporary file named; false (the record then goes) when it could not
    // be written. So do the others: noteEntry for a temporary file the
    // record does not name yet, notePlaced for a file put in place.
    bool noteMade(const std::string& temporary, const FileIdentity& made);
    bool noteEntry(const std::string& temporary, const Entry& entry);
    bool notePlaced(const std::string& senderName, const Placed& placed);
    // noteClaim before the empty file is made, noteClaimed once it is.
    bool noteClaim(const std::string& senderName, const Claim& claim);
    bool noteClaimed(const std::string& senderName, const Found& made);
    // Notes in the held record (if any) a stretch of the bytes written into
    // the temporary file named, which begins at start; false (the record
    // then goes) when it could not be written.
    bool noteStretch(const std::string& temporary, std::uint64_t start,
                     const NotedFile::Stretch& stretch);
    // Lets the record go, removing it first when nothing is left in it.
    void release(bool remove);

private:
    // Adds lines at the end of the held record: one write, never flushed
    // (see noteMade).
    bool note(const std::string& lines);
    void prune(const std::string& own, const std::function<bool()>& stop) const;
    void releaseLocked(bool remove);

    std::string m_folder;
    std::string m_path;
    std::wstring m_key;
    std::string m_downloadFolder;
    std::int64_t m_expires = 0;
    // Guards the record file: files are made on the transports' threads.
    // Notes of files made at once are written side by side under a shared
    // hold, each at a place of its own; everything else holds it alone.
    mutable std::shared_mutex m_mutex;
    int m_fd = -1;
    // Where the next note goes.
    std::atomic<std::uint64_t> m_end{0};
    std::unordered_map<std::string, Entry> m_entries;
    std::unordered_map<std::string, Placed> m_placed;
    std::unordered_map<std::string, Claim> m_claims;
};

} // namespace Velkaro
