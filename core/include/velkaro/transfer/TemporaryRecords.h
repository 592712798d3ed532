#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Velkaro {

// Whose bytes a temporary file of a download holds: the key and the sender's
// size and modification time of the file when its bytes were written. Only
// the download of that same file may go on from them; a temporary file that
// no record names belongs to someone else.
//
// The records live in the program's own data folder, not beside the files:
// one small file per temporary file, named by a hash of its path, so that
// downloads running side by side never share one that would need a lock.
class TemporaryRecords
{
public:
    struct Source
    {
        std::wstring key;
        std::uint64_t size = 0;
        int time = 0;

        bool operator==(const Source& other) const
        {
            return key == other.key && size == other.size && time == other.time;
        }
    };

    // The records go below folder; with an empty folder none are kept, and
    // every temporary file is someone else's.
    void setFolder(const std::wstring& folder);

    // The record of the temporary file at path; none when there is none or
    // it cannot be read.
    std::optional<Source> find(const std::wstring& temporary) const;
    // Replaces the record of the temporary file at path; false when it
    // could not be stored.
    bool write(const std::wstring& temporary, const Source& source) const;
    void remove(const std::wstring& temporary) const;

private:
    // The record file of a temporary file; empty when none are kept.
    std::string recordPath(const std::wstring& temporary, std::string* identity = nullptr) const;

    std::string m_folder;
};

} // namespace Velkaro
