#include "velkaro/transport/ByteRanges.h"

#include <algorithm>

namespace Velkaro {

void ByteRanges::add(std::uint64_t first, std::uint64_t end)
{
    if (first >= end)
        return;
    // The first range that ends at or after first can touch the new one.
    auto from =
        std::lower_bound(m_ranges.begin(), m_ranges.end(), first,
                         [](const auto& range, std::uint64_t at) { return range.second < at; });
    auto to = from;
    while (to != m_ranges.end() && to->first <= end) {
        first = std::min(first, to->first);
        end = std::max(end, to->second);
        ++to;
    }
    from = m_ranges.erase(from, to);
    m_ranges.insert(from, {first, end});
}

std::uint64_t ByteRanges::reach(std::uint64_t from) const
{
    auto it =
        std::upper_bound(m_ranges.begin(), m_ranges.end(), from,
                         [](std::uint64_t at, const auto& range) { return at < range.first; });
    if (it == m_ranges.begin())
        return from;
    --it;
    return it->second > from ? it->second : from;
}

} // namespace Velkaro
