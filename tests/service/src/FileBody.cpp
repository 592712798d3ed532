/*
 * Owns a descriptor for a byte range of a file and closes it on destruction, unless release() has
 * handed it to the caller.
 */
#include "FileBody.h"

#include <unistd.h>

namespace ParceloraService {

FileBody::FileBody(int fd, std::uint64_t offset, std::uint64_t length)
    : m_fd(fd), m_offset(offset), m_length(length)
{
}

FileBody::~FileBody()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileBody::release()
{
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace ParceloraService
