#pragma once

#include "BodySink.h"

#include <cstdint>
#include <string>

namespace ParceloraService {

class RelayStore;

// The body of one PUT to a relayed file, written into the relay store as it
// arrives, from the offset its Content-Range named. Whatever arrived stays
// stored when the connection breaks off.
class RelayUpload : public BodySink
{
public:
    enum class Outcome
    {
        Stored,
        // The transfer or file is not (or no longer) in the store.
        Unknown,
        BadRange,
        // The upload is complete; no more writes.
        Sealed,
        // The offset lies past the bytes already held.
        NotHeld,
        BeyondSize,
        DiskError
    };

    // A refused upload (outcome other than Stored) drops its body.
    RelayUpload(RelayStore& store, std::string token, std::size_t index, std::uint64_t generation,
                std::uint64_t offset, Outcome outcome);
    ~RelayUpload() override;

    RelayUpload(const RelayUpload&) = delete;
    RelayUpload& operator=(const RelayUpload&) = delete;

    bool write(const char* data, std::size_t size) override;

    Outcome outcome() const { return m_outcome; }
    const std::string& token() const { return m_token; }
    std::size_t index() const { return m_index; }

private:
    RelayStore& m_store;
    std::string m_token;
    std::size_t m_index;
    std::uint64_t m_generation;
    std::uint64_t m_position;
    Outcome m_outcome;
    // The store's file, open for this request's pieces only.
    int m_fd = -1;
};

} // namespace ParceloraService
