/*
 * An open-addressing hash set of strings that stores every name once, in one text buffer, as a
 * 4-byte length followed by its bytes. Each table slot holds that record's offset plus one, so 0
 * marks a free slot and Removed marks an erased one. find probes linearly from the hash, and
 * insert and erase both go through it. insert grows the table through rebuild, which copies only
 * the live names into a fresh set.
 */
#include "velkaro/transfer/NameSet.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace Velkaro {

std::string_view NameSet::at(std::uint32_t slot) const
{
    // Slots store offset plus one so that 0 can mean free; memcpy reads the length without needing
    // it aligned.
    const std::size_t position = slot - 1;
    std::uint32_t length = 0;
    std::memcpy(&length, m_text.data() + position, sizeof length);
    return std::string_view(m_text.data() + position + sizeof length, length);
}

std::size_t NameSet::find(std::string_view name, bool& found) const
{
    found = false;
    if (m_slots.empty())
        return static_cast<std::size_t>(-1);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t index = std::hash<std::string_view>()(name) & mask;
    std::size_t firstRemoved = static_cast<std::size_t>(-1);
    // The table is never full, so a free slot ends every search.
    for (;;) {
        const std::uint32_t slot = m_slots[index];
        if (slot == 0)
            return firstRemoved != static_cast<std::size_t>(-1) ? firstRemoved : index;
        if (slot == Removed) {
            if (firstRemoved == static_cast<std::size_t>(-1))
                firstRemoved = index;
        } else if (at(slot) == name) {
            found = true;
            return index;
        }
        index = (index + 1) & mask;
    }
}

bool NameSet::contains(std::string_view name) const
{
    bool found = false;
    find(name, found);
    return found;
}

void NameSet::insert(std::string_view name)
{
    // m_taken counts erased slots too, so they also force growth; for example, 16 slots with 8
    // taken gives 18 > 16. An empty table always rebuilds here before find runs.
    if ((m_taken + 1) * 2 > m_slots.size())
        rebuild(m_live + 1);
    bool found = false;
    const std::size_t index = find(name, found);
    if (found)
        return;
    const std::size_t position = m_text.size();
    const std::uint32_t length = static_cast<std::uint32_t>(name.size());
    // Keeps every stored offset plus one below Removed, so a record can never be mistaken for the
    // marker.
    if (position + sizeof length + name.size() >= Removed - 1)
        throw std::length_error("name set too large");
    m_text.append(reinterpret_cast<const char*>(&length), sizeof length);
    m_text.append(name.data(), name.size());
    if (m_slots[index] == 0)
        ++m_taken;
    m_slots[index] = static_cast<std::uint32_t>(position + 1);
    ++m_live;
}

void NameSet::erase(std::string_view name)
{
    bool found = false;
    const std::size_t index = find(name, found);
    if (!found)
        return;
    // A marker rather than 0, so names further along the probe chain stay reachable.
    m_slots[index] = Removed;
    --m_live;
}

void NameSet::rebuild(std::size_t wanted)
{
    std::size_t capacity = 16;
    // For example, wanted 5 gives 16 < 20, so the capacity becomes 32, always a power of two for
    // the mask.
    while (capacity < wanted * 4)
        capacity *= 2;
    NameSet fresh;
    fresh.m_slots.assign(capacity, 0);
    fresh.m_text.reserve(m_text.size());
    for (const std::uint32_t slot : m_slots) {
        if (slot == 0 || slot == Removed)
            continue;
        const std::string_view name = at(slot);
        bool found = false;
        const std::size_t index = fresh.find(name, found);
        const std::size_t position = fresh.m_text.size();
        const std::uint32_t length = static_cast<std::uint32_t>(name.size());
        fresh.m_text.append(reinterpret_cast<const char*>(&length), sizeof length);
        fresh.m_text.append(name.data(), name.size());
        fresh.m_slots[index] = static_cast<std::uint32_t>(position + 1);
        ++fresh.m_live;
        ++fresh.m_taken;
    }
    *this = std::move(fresh);
}

} // namespace Velkaro
