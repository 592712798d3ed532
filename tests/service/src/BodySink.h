#pragma once

#include <cstddef>

namespace ParceloraService {

// Takes a request body piece by piece as it arrives, for bodies that must not
// be held in memory (relayed files).
class BodySink
{
public:
    virtual ~BodySink() = default;
    // False when the sink wants no more; the rest of the body is then read and
    // dropped, and the handler answers from what the sink recorded.
    virtual bool write(const char* data, std::size_t size) = 0;
};

} // namespace ParceloraService
