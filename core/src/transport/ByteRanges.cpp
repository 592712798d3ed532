/*
 * Keeps a set of half-open byte ranges [first, end) that never overlap or touch: m_first holds the
 * lowest one and m_more the rest in ascending order. The ranges only grow, and reach tells how far
 * the bytes held run from a given offset.
 */
#include "velkaro/transport/ByteRanges.h"

#include <algorithm>

namespace Velkaro {

void ByteRanges::add(std::uint64_t first, std::uint64_t end)
{
    if (first >= end)
        return;
    if (m_first.first >= m_first.second) {
        m_first = {first, end};
        return;
    }
    if (m_more.empty() && first <= m_first.second && end >= m_first.first) {
        m_first = {std::min(first, m_first.first), std::max(end, m_first.second)};
        return;
    }
    // Out of order: merge over the whole list.
    m_more.insert(m_more.begin(), m_first);
    // lower_bound finds the first range that ends at or after first, so a range that only touches
    // the new one is merged too; for example [0,10) and [20,30) with [10,20) added become [0,30).
    auto from =
        std::lower_bound(m_more.begin(), m_more.end(), first,
                         [](const Range& range, std::uint64_t at) { return range.second < at; });
    auto to = from;
    while (to != m_more.end() && to->first <= end) {
        first = std::min(first, to->first);
        end = std::max(end, to->second);
        ++to;
    }
    from = m_more.erase(from, to);
    m_more.insert(from, {first, end});
    m_first = m_more.front();
    m_more.erase(m_more.begin());
}

// The result is the end of the range that holds from, or from itself when no range does: with
// [0,10) and [20,30) held, reach(25) is 30 and reach(15) is 15.
std::uint64_t ByteRanges::reach(std::uint64_t from) const
{
    if (from >= m_first.first && from < m_first.second)
        return m_first.second;
    auto it =
        std::upper_bound(m_more.begin(), m_more.end(), from,
                         [](std::uint64_t at, const Range& range) { return at < range.first; });
    if (it == m_more.begin())
        return from;
    --it;
    return it->second > from ? it->second : from;
}

} // namespace Velkaro
