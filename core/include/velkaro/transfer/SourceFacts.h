#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace Velkaro {

// A regular file as seen from outside: which file it is, its size, its
// modification time and its change time, both to the nanosecond. A file that
// is sent must look the same when its last byte goes as when it was
// announced. A writer can put the modification time back (as backup and sync
// tools do), but not the change time: any write, truncation or time set moves
// it on.
struct SourceFacts
{
    bool known = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    dev_t device = 0;
    ino_t inode = 0;

    // Nothing known when path (the system's form) names no regular file.
    static SourceFacts of(const std::string& nativePath);
    // The modification time in whole seconds since 1970, as exchanged.
    int seconds() const;

    bool operator==(const SourceFacts& other) const
    {
        return known == other.known && size == other.size && modifiedNs == other.modifiedNs &&
               changedNs == other.changedNs && device == other.device && inode == other.inode;
    }
    bool operator!=(const SourceFacts& other) const { return !(*this == other); }
};

} // namespace Velkaro
