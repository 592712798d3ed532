#pragma once

#include "velkaro/transfer/FileIdentity.h"

#include <cstdint>
#include <vector>

namespace Velkaro {

// What a receive noted of a file it wrote: which file it made, and a
// checksum of each stretch of the bytes it wrote there, noted as they were
// written, the stretches following one another from the file's first byte
// (see StretchHasher). Where the identity cannot tell one file from another,
// only bytes these stretches cover are known as the receive's own.
struct NotedFile
{
    struct Stretch
    {
        // Where it ends; it begins where the one before it ends.
        std::uint64_t end = 0;
        std::uint64_t checksum = 0;

        bool operator==(const Stretch& other) const
        {
            return end == other.end && checksum == other.checksum;
        }
    };

    // Unknown until the file was made.
    FileIdentity made;
    std::vector<Stretch> stretches;

    // How far the stretches reach.
    std::uint64_t noted() const { return stretches.empty() ? 0 : stretches.back().end; }
    // Adds the stretch that begins at start: the bytes from there on were
    // written anew, so the stretches that reach past it are dropped. One that
    // would leave a gap after them says nothing of the bytes in the gap, and
    // is left out.
    void add(std::uint64_t start, const Stretch& stretch)
    {
        while (!stretches.empty() && stretches.back().end > start)
            stretches.pop_back();
        if (noted() == start && stretch.end > start)
            stretches.push_back(stretch);
    }
    // The bytes past length are gone: so are the stretches that held them.
    void cut(std::uint64_t length)
    {
        while (!stretches.empty() && stretches.back().end > length)
            stretches.pop_back();
    }
    bool operator==(const NotedFile& other) const
    {
        return made == other.made && stretches == other.stretches;
    }
};

} // namespace Velkaro
