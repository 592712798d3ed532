/*
 * Passes each piece of a PUT body to RelayStore::write at a running offset. On the first refusal
 * it records the reason in the outcome that finishUpload reports.
 */
#include "RelayUpload.h"

#include "RelayStore.h"

#include <unistd.h>

namespace ParceloraService {

RelayUpload::RelayUpload(RelayStore& store, std::string token, std::size_t index,
                         std::uint64_t generation, std::uint64_t offset, Outcome outcome)
    : m_store(store), m_token(std::move(token)), m_index(index), m_generation(generation),
      m_position(offset), m_outcome(outcome)
{
}

RelayUpload::~RelayUpload()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RelayUpload::write(const char* data, std::size_t size)
{
    // A refused or failed upload takes no more bytes.
    if (m_outcome != Outcome::Stored)
        return false;
    if (m_store.write(m_token, m_index, m_generation, m_position, data, size, m_fd)) {
        m_position += size;
        return true;
    }
    // Classifies the failure from the store's current state; anything else, including a partial
    // write, ends as DiskError.
    RelayStore::FileState file = m_store.state(m_token, m_index);
    if (!file.known || file.generation != m_generation)
        m_outcome = Outcome::Unknown;
    else if (file.sealed)
        m_outcome = Outcome::Sealed;
    else if (size > file.size || m_position > file.size - size)
        m_outcome = Outcome::BeyondSize;
    else
        m_outcome = Outcome::DiskError;
    return false;
}

} // namespace ParceloraService
