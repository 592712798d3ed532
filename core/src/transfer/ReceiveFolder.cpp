#include "velkaro/transfer/ReceiveFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Velkaro {

namespace {

// A descriptor closed with the object.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Kernels before 5.6, and sandboxes that refuse the call, resolve names part
// by part instead.
std::atomic<bool> g_noOpenat2{false};

// Opens the folder part of name, below dir, part by part without following
// a link; the last part is left in leaf. -1 with errno on failure; dir
// itself (not to be closed) when the name has no folder part.
int openFolderPart(int dir, const std::string& name, std::size_t end, std::string& leaf,
                   Descriptor& owned)
{
    std::size_t start = 0;
    int current = dir;
    for (std::size_t slash = name.find('/'); slash != std::string::npos && slash < end;
         slash = name.find('/', start)) {
        const std::string part = name.substr(start, slash - start);
        start = slash + 1;
        if (part.empty())
            continue;
        // A link opened as a folder without following it is no folder.
        const int next =
            ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return -1;
        owned.reset(next);
        current = next;
    }
    leaf = name.substr(start, end - start);
    return current;
}

} // namespace

ReceiveFolder::~ReceiveFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ReceiveFolder::open(const std::string& path)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_canonical.clear();
    if (path.empty())
        return false;
    m_fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    m_canonical = resolved ? resolved.get() : path;
    return true;
}

int ReceiveFolder::openFile(const std::string& name, int flags) const
{
    flags |= O_CLOEXEC | O_NOFOLLOW;
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = static_cast<unsigned long long>(flags);
        how.mode = (flags & O_CREAT) ? 0666 : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int fd;
        do {
            fd = static_cast<int>(::syscall(SYS_openat2, m_fd, name.c_str(), &how, sizeof how));
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    Descriptor owned;
    std::string leaf;
    const int dir = openFolderPart(m_fd, name, name.size(), leaf, owned);
    if (dir < 0)
        return -1;
    int fd;
    do {
        fd = ::openat(dir, leaf.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool ReceiveFolder::makeFolders(const std::string& name) const
{
    const std::size_t last = name.rfind('/');
    if (last == std::string::npos)
        return true;
    Descriptor owned;
    int current = m_fd;
    std::size_t start = 0;
    while (start <= last) {
        const std::size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash - start);
        start = slash + 1;
        if (part.empty())
            continue;
        // Made by whoever comes first; what is there must be a folder.
        if (::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        const int next =
            ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return false;
        owned.reset(next);
        current = next;
    }
    return true;
}

bool ReceiveFolder::isFolderPath(const std::string& name, std::size_t prefix) const
{
    Descriptor owned;
    std::string leaf;
    struct stat st;
    // The parts before the last one are walked without following a link;
    // the last is looked at itself.
    const std::size_t end = prefix > 0 && name[prefix - 1] == '/' ? prefix - 1 : prefix;
    const int dir = openFolderPart(m_fd, name, end, leaf, owned);
    if (dir < 0)
        return errno == ENOENT;
    if (leaf.empty())
        return true;
    if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode);
}

bool ReceiveFolder::facts(const std::string& name, struct stat& facts) const
{
    // The folders of a received name were made or checked when its file was
    // made; its last part is looked at itself.
    return ::fstatat(m_fd, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0;
}

int ReceiveFolder::moveToFreeName(const std::string& from, const std::string& to) const
{
    if (::renameat2(m_fd, from.c_str(), m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system that cannot refuse to replace in one step: a second name
    // made by a link is refused when taken, then the first goes.
    if (::linkat(m_fd, from.c_str(), m_fd, to.c_str(), 0) == 0) {
        ::unlinkat(m_fd, from.c_str(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Nor links: the name is looked at just before.
    struct stat st;
    if (::fstatat(m_fd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0 ? 0 : errno;
}

bool ReceiveFolder::remove(const std::string& name) const
{
    return ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

void ReceiveFolder::setTimes(const std::string& name, const struct timespec times[2]) const
{
    ::utimensat(m_fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace Velkaro
