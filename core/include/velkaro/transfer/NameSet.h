#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Velkaro {

// A set of short texts kept in one buffer, with a small open-addressed table
// of positions into it: a transfer of many files holds one entry per file
// without a heap block per name.
class NameSet
{
public:
    bool contains(std::string_view name) const;
    void insert(std::string_view name);
    void erase(std::string_view name);
    std::size_t size() const { return m_live; }
    // Calls visit with every name in the set.
    template <typename Visit> void forEach(Visit visit) const
    {
        for (const std::uint32_t slot : m_slots) {
            if (slot != 0 && slot != Removed)
                visit(at(slot));
        }
    }

private:
    // Slot values: 0 is free, Removed a former entry; else position + 1 of
    // the entry in m_text (its length, then its bytes).
    static constexpr std::uint32_t Removed = 0xffffffffu;

    std::string_view at(std::uint32_t slot) const;
    // The slot holding name, or the slot where it would go; -1 when the
    // table is empty.
    std::size_t find(std::string_view name, bool& found) const;
    // Rebuilds the table for at least wanted entries, dropping the texts of
    // erased entries.
    void rebuild(std::size_t wanted);

    std::string m_text;
    std::vector<std::uint32_t> m_slots;
    std::size_t m_live = 0;
    // Slots not free: live entries and removed ones.
    std::size_t m_taken = 0;
};

} // namespace Velkaro
