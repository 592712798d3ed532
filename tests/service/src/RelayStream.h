#pragma once

#include "StreamBody.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace ParceloraService {

class RelayStore;

// A relayed file sent to a receiver while its sender still uploads it: each
// piece is sent once the store holds it. The answer breaks off when the
// upload ends without those bytes, or when none came for the stall time.
class RelayStream : public StreamBody
{
public:
    // fd: a descriptor of the store's file, owned from now on.
    RelayStream(const RelayStore& store, std::string token, std::size_t index,
                std::uint64_t generation, int fd, std::uint64_t first, std::uint64_t end,
                std::chrono::milliseconds stall);
    ~RelayStream() override;

    RelayStream(const RelayStream&) = delete;
    RelayStream& operator=(const RelayStream&) = delete;

    std::uint64_t length() const override { return m_end - m_first; }
    ssize_t read(std::uint64_t position, char* buffer, std::size_t max) override;

private:
    const RelayStore& m_store;
    std::string m_token;
    std::size_t m_index;
    std::uint64_t m_generation;
    int m_fd;
    std::uint64_t m_first;
    std::uint64_t m_end;
    std::chrono::milliseconds m_stall;
};

} // namespace ParceloraService
