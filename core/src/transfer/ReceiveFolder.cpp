#include "velkaro/transfer/ReceiveFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace Velkaro {

// A descriptor closed with the object.
class ReceiveFolder::Descriptor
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

namespace {

// Kernels before 5.6, and sandboxes that refuse the call, resolve names part
// by part instead.
std::atomic<bool> g_noOpenat2{false};

// See setIdentityView.
std::function<void(FileIdentity&)> g_identityView;

// The stretch of a file's bytes that a mark sums: the last written before
// the mark, bounded so that noting a file costs one small read.
constexpr std::uint64_t MarkStretch = 64 * 1024;

// Opens name below dir, part by part, without following a link in any part.
int openPartByPart(int dir, const std::string& name, int flags, mode_t mode)
{
    int current = dir;
    int owned = -1;
    std::size_t start = 0;
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', start)) {
        const std::string part = name.substr(start, slash - start);
        start = slash + 1;
        if (part.empty())
            continue;
        // A link opened as a folder without following it is no folder.
        const int next =
            ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (owned >= 0)
            ::close(owned);
        if (next < 0) {
            errno = error;
            return -1;
        }
        owned = current = next;
    }
    int fd;
    do {
        fd = ::openat(current, name.c_str() + start, flags, mode);
    } while (fd < 0 && errno == EINTR);
    const int error = errno;
    if (owned >= 0)
        ::close(owned);
    errno = error;
    return fd;
}

// Opens name below dir without following a link in any part (O_CLOEXEC and
// O_NOFOLLOW added; created files get ordinary permissions).
int openBeneath(int dir, const std::string& name, int flags)
{
    flags |= O_CLOEXEC | O_NOFOLLOW;
    const mode_t mode = (flags & O_CREAT) ? 0666 : 0;
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = static_cast<unsigned long long>(flags);
        how.mode = mode;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        int fd;
        do {
            fd = static_cast<int>(::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return openPartByPart(dir, name, flags, mode);
}

// Facts of the regular file leaf in dir (or of dir's own file with an empty
// leaf), not following a link.
bool regularFacts(int dir, const std::string& leaf, ReceiveFolder::Facts& facts)
{
    struct statx st;
    const int flags = leaf.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (::statx(dir, leaf.c_str(), flags | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0)
        return false;
    if (!S_ISREG(st.stx_mode)) {
        errno = EISDIR;
        return false;
    }
    facts.size = st.stx_size;
    facts.time = static_cast<int>(st.stx_mtime.tv_sec);
    facts.timeNs =
        static_cast<std::int64_t>(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
    facts.identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    facts.identity.inode = st.stx_ino;
    facts.identity.birthNs =
        (st.stx_mask & STATX_BTIME)
            ? static_cast<std::int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec
            : 0;
    if (g_identityView)
        g_identityView(facts.identity);
    return true;
}

// A checksum (FNV-1a) of the stretch of the file fd that ends at length;
// false when the file does not hold it.
bool stretchChecksum(int fd, std::uint64_t length, std::uint64_t& checksum)
{
    const std::uint64_t stretch = std::min(length, MarkStretch);
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[stretch]);
    std::uint64_t done = 0;
    while (done < stretch) {
        const ssize_t n = ::pread(fd, buffer.get() + done, stretch - done,
                                  static_cast<off_t>(length - stretch + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    checksum = 14695981039346656037ull;
    for (std::uint64_t i = 0; i < stretch; ++i)
        checksum = (checksum ^ buffer[i]) * 1099511628211ull;
    return true;
}

// Moves from to to in one folder or two without ever replacing what is at
// to: 0, or the system's error.
int moveNoReplace(int fromDir, const char* from, int toDir, const char* to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system that cannot refuse to replace in one step: a second name
    // made by a link is refused when taken, then the first goes.
    if (::linkat(fromDir, from, toDir, to, 0) == 0) {
        ::unlinkat(fromDir, from, 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Nor links: an empty file claims the name first, and only it is
    // replaced.
    const int placeholder =
        ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (placeholder < 0)
        return errno;
    ::close(placeholder);
    if (::renameat(fromDir, from, toDir, to) == 0)
        return 0;
    const int error = errno;
    ::unlinkat(toDir, to, 0);
    return error;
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

int ReceiveFolder::parentOf(const std::string& name, std::string& leaf, Descriptor& owned) const
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        leaf = name;
        return m_fd;
    }
    leaf = name.substr(slash + 1);
    owned.reset(openBeneath(m_fd, name.substr(0, slash), O_PATH | O_DIRECTORY));
    return owned.get();
}

bool ReceiveFolder::facts(const std::string& name, Facts& found) const
{
    Descriptor owned;
    std::string leaf;
    const int dir = parentOf(name, leaf, owned);
    return dir >= 0 && regularFacts(dir, leaf, found);
}

std::optional<FileIdentity> ReceiveFolder::made(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_own.find(name);
    if (found == m_own.end())
        return std::nullopt;
    return found->second;
}

int ReceiveFolder::create(const std::string& name, FileIdentity* identity)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL;
    int fd = openBeneath(m_fd, name, flags);
    if (fd < 0 && errno == ENOENT && makeFolders(name))
        fd = openBeneath(m_fd, name, flags);
    if (fd < 0)
        return -1;
    Facts found;
    if (!regularFacts(fd, std::string(), found)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (identity)
        *identity = found.identity;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_own[name] = found.identity;
    return fd;
}

int ReceiveFolder::openOwn(const std::string& name) const
{
    const std::optional<FileIdentity> identity = made(name);
    if (!identity) {
        errno = ENOENT;
        return -1;
    }
    const int fd = openBeneath(m_fd, name, O_WRONLY);
    Facts found;
    if (fd >= 0 && regularFacts(fd, std::string(), found) && found.identity == *identity)
        return fd;
    if (fd >= 0)
        ::close(fd);
    // Whatever stands at the name now, it is not what this download made.
    release(name);
    errno = ESTALE;
    return -1;
}

bool ReceiveFolder::ownFacts(const std::string& name, Facts& held) const
{
    const std::optional<FileIdentity> identity = made(name);
    if (!identity)
        return false;
    if (isAt(name, *identity, held))
        return true;
    release(name);
    return false;
}

bool ReceiveFolder::isAt(const std::string& name, const FileIdentity& identity, Facts& found) const
{
    // Beneath the folder like any other name: a file the download made may
    // have been moved outside since, and a name may have come from a record
    // that lies.
    return identity.known() && facts(name, found) && found.identity == identity;
}

bool ReceiveFolder::setTimes(const std::string& name, const FileIdentity& identity,
                             const struct timespec times[2]) const
{
    // Not blocked by whatever special file may stand at the name by now.
    const Descriptor file(openBeneath(m_fd, name, O_RDONLY | O_NONBLOCK));
    Facts found;
    return file.get() >= 0 && regularFacts(file.get(), std::string(), found) &&
           found.identity == identity && ::futimens(file.get(), times) == 0;
}

bool ReceiveFolder::cutBack(const std::string& name, std::uint64_t length)
{
    const int fd = openOwn(name);
    if (fd < 0)
        return false;
    Facts found;
    const bool cut = regularFacts(fd, std::string(), found) &&
                     (found.size <= length || ::ftruncate(fd, static_cast<off_t>(length)) == 0);
    ::close(fd);
    return cut;
}

void ReceiveFolder::removeOwn(const std::string& name)
{
    Facts found;
    if (!ownFacts(name, found))
        return;
    Descriptor owned;
    std::string leaf;
    const int dir = parentOf(name, leaf, owned);
    if (dir >= 0)
        ::unlinkat(dir, leaf.c_str(), 0);
    release(name);
}

void ReceiveFolder::release(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_own.erase(name);
}

std::vector<std::string> ReceiveFolder::ownNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    names.reserve(m_own.size());
    for (const auto& own : m_own)
        names.push_back(own.first);
    return names;
}

bool ReceiveFolder::mark(const std::string& name, const FileIdentity& identity,
                         ContentMark& marked) const
{
    // Not blocked by whatever special file may stand at the name by now.
    const Descriptor file(openBeneath(m_fd, name, O_RDONLY | O_NONBLOCK));
    Facts found;
    if (file.get() < 0 || !regularFacts(file.get(), std::string(), found) ||
        found.identity != identity || !stretchChecksum(file.get(), found.size, marked.checksum))
        return false;
    marked.length = found.size;
    marked.timeNs = found.timeNs;
    return true;
}

std::optional<std::uint64_t> ReceiveFolder::written(const std::string& name,
                                                    const FileIdentity& made,
                                                    const ContentMark& marked, Facts& found) const
{
    const Descriptor file(openBeneath(m_fd, name, O_RDONLY | O_NONBLOCK));
    if (file.get() < 0 || !regularFacts(file.get(), std::string(), found))
        return std::nullopt;
    const bool same = made.tellsFilesApart() && found.identity == made;
    // The very file made, cut back since (a round that starts earlier cuts
    // it): the identity is all there is to go by.
    if (!marked.known() || (same && found.size < marked.length))
        return same ? std::optional<std::uint64_t>(found.size) : std::nullopt;
    // A file of the marked length was not written since: its time is the
    // marked one. A longer one keeps the marked stretch as it was.
    std::uint64_t checksum = 0;
    if (found.size < marked.length ||
        (found.size == marked.length && found.timeNs != marked.timeNs) ||
        !stretchChecksum(file.get(), marked.length, checksum) || checksum != marked.checksum)
        return std::nullopt;
    return same ? found.size : marked.length;
}

bool ReceiveFolder::adopt(const std::string& name, const FileIdentity& made,
                          const ContentMark& marked)
{
    Facts found;
    const std::optional<std::uint64_t> length = written(name, made, marked, found);
    if (!length)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_own[name] = found.identity;
    }
    if (found.size > *length && !cutBack(name, *length)) {
        release(name);
        return false;
    }
    return true;
}

void ReceiveFolder::setIdentityView(std::function<void(FileIdentity&)> view)
{
    g_identityView = std::move(view);
}

int ReceiveFolder::place(const std::string& from, const std::string& to, std::uint64_t size,
                         Facts& held, bool replace, const struct timespec* times)
{
    const std::optional<FileIdentity> identity = made(from);
    if (!identity)
        return ENOENT;
    Descriptor fromOwned;
    Descriptor toOwned;
    std::string fromLeaf;
    std::string toLeaf;
    // The folder is looked up anew for every file, beneath the download
    // folder and through no link: a folder opened for an earlier file may
    // have been moved outside since, and a parent of its name swapped for a
    // link that leads there again.
    const int fromDir = parentOf(from, fromLeaf, fromOwned);
    if (fromDir < 0)
        return errno;
    if (!regularFacts(fromDir, fromLeaf, held) || held.identity != *identity) {
        release(from);
        return ENOENT;
    }
    if (held.size != size)
        return NotWhole;
    // A file is mostly placed in the folder it arrived in: that folder is
    // opened once, for every step.
    const std::size_t fromSlash = from.rfind('/');
    const bool sameFolder =
        fromSlash == to.rfind('/') &&
        (fromSlash == std::string::npos || from.compare(0, fromSlash, to, 0, fromSlash) == 0);
    int toDir = fromDir;
    if (sameFolder)
        toLeaf = to.substr(fromSlash == std::string::npos ? 0 : fromSlash + 1);
    else
        toDir = parentOf(to, toLeaf, toOwned);
    if (toDir < 0)
        return errno;
    int error = 0;
    if (replace)
        error = ::renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str()) == 0 ? 0 : errno;
    else
        error = moveNoReplace(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str());
    if (error != 0)
        return error;
    if (times)
        ::utimensat(toDir, toLeaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    release(from);
    return 0;
}

bool ReceiveFolder::exists(const std::string& name) const
{
    Descriptor owned;
    std::string leaf;
    const int dir = parentOf(name, leaf, owned);
    if (dir < 0)
        return errno != ENOENT;
    struct stat st;
    return ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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

bool ReceiveFolder::isPlainName(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::size_t length = (slash == std::string::npos ? name.size() : slash) - start;
        if (length == 0 || name.compare(start, length, ".") == 0 ||
            name.compare(start, length, "..") == 0)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

bool ReceiveFolder::isFolderPath(const std::string& name, std::size_t prefix) const
{
    // The parts before the last one are walked without following a link;
    // the last is looked at itself.
    const std::size_t end = prefix > 0 && name[prefix - 1] == '/' ? prefix - 1 : prefix;
    const std::string folder = name.substr(0, end);
    if (folder.empty())
        return true;
    Descriptor owned;
    std::string leaf;
    const int dir = parentOf(folder, leaf, owned);
    if (dir < 0)
        return errno == ENOENT;
    struct stat st;
    if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return true;
    errno = ENOTDIR;
    return false;
}

} // namespace Velkaro
