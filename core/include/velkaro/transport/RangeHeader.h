#pragma once

#include <cstdint>

namespace Velkaro {

// A byte range named by a request: "Range: bytes=first-[last]" for a GET,
// "Content-Range: bytes first-last/total" for a PUT.
class RangeHeader
{
public:
    enum class Form
    {
        // The header is not there.
        Absent,
        // first (and last, when hasLast) hold the range.
        Bytes,
        // The header is there but names no single range that can be read.
        Unreadable,
    };

    Form form = Form::Absent;
    std::uint64_t first = 0;
    bool hasLast = false;
    std::uint64_t last = 0;

    // A single range of a "Range" value, last byte optional. Suffix ranges,
    // several ranges and a last byte before the first are Unreadable.
    static RangeHeader fromRange(const char* value);
    // A "Content-Range" value: both ends and a total (digits or "*"), with
    // the last byte not before the first.
    static RangeHeader fromContentRange(const char* value);
};

} // namespace Velkaro
