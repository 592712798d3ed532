/*
 * Owns one POSIX file descriptor, which is -1 while closed, and closes it on destruction or when
 * it is replaced. Wide paths are turned into UTF-8, and an empty result fails every call that
 * takes a path. Reads and writes go to an explicit offset, so they never depend on a shared file
 * position. Moving hands over the descriptor and leaves the source closed.
 */
#include "velkaro/transport/WideFile.h"

#include "velkaro/runtime/TextCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace Velkaro {

WideFile::~WideFile()
{
    close();
}

// The source gets -1, so its destructor closes nothing.
WideFile::WideFile(WideFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

WideFile& WideFile::operator=(WideFile&& other) noexcept
{
    // Without this check, self-assignment would close the descriptor and then keep it.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool WideFile::open(const std::wstring& path, Mode mode)
{
    return openNative(nativePath(path), mode);
}

bool WideFile::openNative(const std::string& native, Mode mode)
{
    // The previous file is closed first, so a failed open, including one with an empty path,
    // leaves the object closed.
    close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read:
        flags |= O_RDONLY;
        break;
    case Mode::Write:
        flags |= O_WRONLY | O_CREAT;
        break;
    case Mode::Create:
        // Never opens what is there: another writer's file is not emptied
        // and written into, and a link there is not followed.
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    if (native.empty())
        return false;
    // Received files get ordinary permissions: the umask decides.
    do {
        m_fd = ::open(native.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd >= 0;
}

void WideFile::adopt(int fd)
{
    close();
    m_fd = fd;
}

void WideFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

namespace {

bool fitsOffset(std::uint64_t offset, std::size_t length)
{
    // This keeps offset plus length within a signed off_t. For example, offset INT64_MAX - 10 with
    // length 20 is refused.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) - length;
}

} // namespace

std::int64_t WideFile::readAt(char* buffer, std::size_t length, std::uint64_t offset)
{
    if (m_fd < 0 || !fitsOffset(offset, length))
        return -1;
    for (;;) {
        // The result of a single pread is returned as it is: it may be short, and it is 0 at end
        // of file.
        const ssize_t n = ::pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::int64_t WideFile::writeAt(const char* data, std::size_t length, std::uint64_t offset)
{
    if (m_fd < 0 || !fitsOffset(offset, length))
        return -1;
    std::size_t done = 0;
    // The loop runs until every byte is written. A zero-byte write counts as failure, so the loop
    // cannot spin forever, and any partial progress is reported as -1.
    while (done < length) {
        const ssize_t n =
            ::pwrite(m_fd, data + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool WideFile::size(std::uint64_t& size) const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return false;
    // The size is that of the open file, found through its descriptor and not through its path.
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::string WideFile::nativePath(const std::wstring& path)
{
    return toUtf8(path);
}

bool WideFile::exists(const std::wstring& path)
{
    struct stat st;
    const std::string native = nativePath(path);
    // This is true for anything stat finds, a folder included.
    return !native.empty() && ::stat(native.c_str(), &st) == 0;
}

bool WideFile::sizeOf(const std::wstring& path, std::uint64_t& size)
{
    struct stat st;
    const std::string native = nativePath(path);
    // Every caller goes on to read the file: one it may not read is as good
    // as missing, and is better found now than once a transfer has begun.
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || ::access(native.c_str(), R_OK) != 0)
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

} // namespace Velkaro
