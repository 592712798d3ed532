/*
 * Owns one file descriptor and closes it at destruction or when a new one replaces it. Moves leave
 * the source holding -1, so only one object ever closes a given descriptor.
 */
#include "compat/FileDescriptor.h"

#include <unistd.h>

#include <utility>

namespace ShellCompat {

FileDescriptor::~FileDescriptor()
{
    reset();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // The self check keeps reset from closing the descriptor it is about to take over.
    if (this != &other)
        reset(std::exchange(other.m_fd, -1));
    return *this;
}

void FileDescriptor::reset(int fd)
{
    // Negative values mean no descriptor is held, so nothing is closed for them.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

int FileDescriptor::release()
{
    return std::exchange(m_fd, -1);
}

} // namespace ShellCompat
