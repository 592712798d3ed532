#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Velkaro {

// The bytes of a file that have arrived, as a set of half-open ranges. A
// transfer that comes in one stream keeps a single range, held without any
// allocation; pieces that arrive out of order are merged as they meet.
class ByteRanges
{
public:
    // Adds [first, end); an empty range adds nothing.
    void add(std::uint64_t first, std::uint64_t end);
    // The end of the unbroken run of bytes that begins at from; from itself
    // when the byte at from has not arrived.
    std::uint64_t reach(std::uint64_t from) const;

private:
    using Range = std::pair<std::uint64_t, std::uint64_t>;

    // The lowest range (empty when none arrived), then the others: sorted,
    // disjoint and never touching.
    Range m_first{0, 0};
    std::vector<Range> m_more;
};

} // namespace Velkaro
