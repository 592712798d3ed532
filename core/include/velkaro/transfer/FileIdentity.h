#pragma once

#include <cstdint>

namespace Velkaro {

// Which file a name leads to, as opposed to the name itself: a file made
// anew at a name, also after the old one was removed, is another file. The
// birth time tells apart a file that took over the number of a removed one;
// it is 0 where the file system keeps none.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthNs = 0;

    bool known() const { return inode != 0; }
    // Whether it names one file only, ever: without a birth time the number
    // of a removed file may come back for another.
    bool tellsFilesApart() const { return inode != 0 && birthNs != 0; }
    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && birthNs == other.birthNs;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

} // namespace Velkaro
