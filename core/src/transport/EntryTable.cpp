/*
 * Keeps shared ServerEntry objects by key behind one mutex, so any thread can look one up, replace
 * one or drop one.
 */
#include "velkaro/transport/EntryTable.h"

#include "velkaro/transport/ServerEntry.h"

namespace Velkaro {

std::shared_ptr<ServerEntry> EntryTable::find(std::string_view key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

std::shared_ptr<ServerEntry> EntryTable::insert(std::shared_ptr<ServerEntry> entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(entry->key());
    if (it == m_entries.end()) {
        m_entries.emplace(entry->key(), std::move(entry));
        return nullptr;
    }
    // The map's key must be the new entry's own text.
    std::shared_ptr<ServerEntry> previous = std::move(it->second);
    m_entries.erase(it);
    m_entries.emplace(entry->key(), std::move(entry));
    return previous;
}

// The entry is erased only when the stored one is this very object, so removing an entry that was
// replaced earlier does not drop the entry that replaced it.
void EntryTable::remove(const ServerEntry& entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(entry.key());
    if (it != m_entries.end() && it->second.get() == &entry)
        m_entries.erase(it);
}

} // namespace Velkaro
