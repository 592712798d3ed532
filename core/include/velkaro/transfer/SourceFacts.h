#pragma once

#include <cstdint>
#include <string>

namespace Velkaro {

// A regular file as seen from outside: its size and its modification time to
// the nanosecond. A file that is sent must look the same when its last byte
// goes as when it was announced; a rewrite in place changes at least its
// time.
struct SourceFacts
{
    bool known = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;

    // Nothing known when path (the system's form) names no regular file.
    static SourceFacts of(const std::string& nativePath);
    // The modification time in whole seconds since 1970, as exchanged.
    int seconds() const;

    bool operator==(const SourceFacts& other) const
    {
        return known == other.known && size == other.size && modifiedNs == other.modifiedNs;
    }
    bool operator!=(const SourceFacts& other) const { return !(*this == other); }
};

} // namespace Velkaro
