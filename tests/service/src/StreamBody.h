#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace ParceloraService {

// An answer body of a known length that is produced while it is sent (bytes
// that are still arriving from elsewhere). read runs on the connection's own
// thread and may wait.
class StreamBody
{
public:
    virtual ~StreamBody() = default;
    virtual std::uint64_t length() const = 0;
    // Up to max bytes at position (0 = the body's start) into buffer; the
    // count, or -1 when the body cannot go on (the connection then closes
    // short of the length).
    virtual ssize_t read(std::uint64_t position, char* buffer, std::size_t max) = 0;
};

} // namespace ParceloraService
