/*
 * Reads a regular file's size, nanosecond modification and change times, device and inode through
 * stat, leaving known false when the path is empty, stat fails or the entry is not a regular file;
 * seconds floors the modification time to whole seconds.
 */
#include "velkaro/transfer/SourceFacts.h"

#include <sys/stat.h>

namespace Velkaro {

SourceFacts SourceFacts::of(const std::string& nativePath)
{
    SourceFacts facts;
    struct stat st;
    if (nativePath.empty() || ::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return facts;
    facts.known = true;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.modifiedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    facts.changedNs =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
    return facts;
}

int SourceFacts::seconds() const
{
    // Floor division: a time before 1970 keeps its whole second.
    std::int64_t whole = modifiedNs / 1000000000;
    // Example: -1500000000 ns truncates to -1 with remainder -500000000, so whole becomes -2.
    if (modifiedNs % 1000000000 < 0)
        --whole;
    return static_cast<int>(whole);
}

} // namespace Velkaro
