#pragma once

#include <cstdint>

namespace ParceloraService {

// A part of an open file sent as an answer body straight from the disk. Owns
// the descriptor until the server takes it over.
class FileBody
{
public:
    FileBody(int fd, std::uint64_t offset, std::uint64_t length);
    ~FileBody();

    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;

    std::uint64_t offset() const { return m_offset; }
    std::uint64_t length() const { return m_length; }
    // Hands the descriptor over; the caller closes it from now on.
    int release();

private:
    int m_fd;
    std::uint64_t m_offset;
    std::uint64_t m_length;
};

} // namespace ParceloraService
