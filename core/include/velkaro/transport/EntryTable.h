#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace Velkaro {

class ServerEntry;

// The local server's registrations by key, looked up by hash. The key of
// each lives in its entry, which the table keeps alive.
class EntryTable
{
public:
    std::shared_ptr<ServerEntry> find(std::string_view key) const;
    // Takes the key of entry; what was registered there before is returned.
    std::shared_ptr<ServerEntry> insert(std::shared_ptr<ServerEntry> entry);
    // Removes entry if it is still the one registered under its key.
    void remove(const ServerEntry& entry);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string_view, std::shared_ptr<ServerEntry>> m_entries;
};

} // namespace Velkaro
