#pragma once

#include "velkaro/transport/WideFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Velkaro {

// Told of bytes about to be stored in a received file: what they are and
// where they go. Told before they are written, so that whatever it notes of
// them is noted before a kill can leave them in the file. A write that then
// stores fewer leaves notes of bytes the file does not hold, which vouch
// for none of them.
using WriteWatch = std::function<void(const char* data, std::uint64_t offset, std::size_t length)>;

// The descriptor of one transfer's local file, shared by the copies of its
// file callback and by the transport's open-file table. The transport closes
// it at the file's end event; a callback that is used after that opens the
// file again instead of touching a stale descriptor.
struct OpenFile
{
    std::mutex mutex;
    WideFile file;
    // Told of every write, while the file is open; set by whoever opened it.
    WriteWatch watch;
    // Where the last read or write ended; every read and write names its
    // own offset.
    std::uint64_t position = 0;
    // The file has been opened once (a later open never empties it).
    bool opened = false;
    // How long the file is, as far as writes through this descriptor know.
    std::uint64_t length = 0;

    // Speed-limit window: since when, and from which position, the average
    // rate is measured.
    bool windowOpen = false;
    std::uint64_t windowStart = 0;
    std::chrono::steady_clock::time_point windowTime;
};

} // namespace Velkaro
