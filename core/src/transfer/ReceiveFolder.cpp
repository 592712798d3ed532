#include "velkaro/transfer/ReceiveFolder.h"

#include "velkaro/transfer/StretchHasher.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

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
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A file the download holds: the descriptor it is written through holds
// its lock, and what its bytes show is noted as they are written.
struct ReceiveFolder::OwnFile
{
    FileIdentity identity;
    // Guards what follows.
    std::mutex mutex;
    Descriptor held;
    // held writes (and holds the write lock); otherwise it only reads, and
    // holds a read lock, which keeps others off as well.
    bool writable = true;
    StretchHasher hasher;
};

namespace {

// Kernels before 5.6, and sandboxes that refuse the call, resolve names part
// by part instead.
std::atomic<bool> g_noOpenat2{false};

// See setIdentityView and setFileSystemView.
std::function<void(FileIdentity&)> g_identityView;
std::function<void(long&)> g_fileSystemView;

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
// links, when given, is told how many names the file has.
bool regularFacts(int dir, const std::string& leaf, ReceiveFolder::Facts& facts,
                  std::uint32_t* links = nullptr)
{
    struct statx st;
    const int flags = leaf.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    if (::statx(dir, leaf.c_str(), flags | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME |
                    STATX_NLINK,
                &st) != 0)
        return false;
    if (!S_ISREG(st.stx_mode)) {
        errno = EISDIR;
        return false;
    }
    facts.size = st.stx_size;
    facts.time = static_cast<int>(st.stx_mtime.tv_sec);
    facts.timeNs =
        static_cast<std::int64_t>(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
    facts.changeNs =
        static_cast<std::int64_t>(st.stx_ctime.tv_sec) * 1000000000 + st.stx_ctime.tv_nsec;
    if (links)
        *links = st.stx_nlink;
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

// The type of the file system that fd is on, as statfs gives it (as the
// test's view makes it); 0 when it cannot be read.
long fileSystemType(int fd)
{
    struct statfs facts;
    if (::fstatfs(fd, &facts) != 0)
        return 0;
    long type = static_cast<long>(facts.f_type);
    if (g_fileSystemView)
        g_fileSystemView(type);
    return type;
}

// Whether the file system that fd is on keeps its files' numbers (see
// keepsFileNumbers).
bool numbersLast(int fd)
{
    return ReceiveFolder::keepsFileNumbers(fileSystemType(fd));
}

// The type of the FUSE mount (its "fuse." or "fuseblk." subtype) that holds
// the folder fd, from the process's table of mounts; empty when not found.
std::string fuseSubtype(int fd)
{
    struct stat folder;
    if (::fstat(fd, &folder) != 0)
        return {};
    const std::string device =
        std::to_string(major(folder.st_dev)) + ":" + std::to_string(minor(folder.st_dev));
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // id parent major:minor root point options [tags...] - type source ...
        std::istringstream fields(line);
        std::string id, parent, numbers, field;
        if (!(fields >> id >> parent >> numbers) || numbers != device)
            continue;
        while (fields >> field && field != "-") {
        }
        std::string type;
        if (!(fields >> type))
            continue;
        const std::size_t dot = type.find('.');
        return dot == std::string::npos ? std::string() : type.substr(dot + 1);
    }
    return {};
}

// The steps, in seconds, in which the file system that the folder fd is on
// keeps modification times: FAT keeps them in 2-second steps (rounded down),
// in the kernel and through FUSE alike; every other one to the second or
// finer.
int timeStepOf(int fd)
{
    switch (static_cast<unsigned long>(fileSystemType(fd))) {
    case MSDOS_SUPER_MAGIC:
        return 2;
    case FUSE_SUPER_MAGIC: {
        const std::string subtype = fuseSubtype(fd);
        return subtype == "fusefat" || subtype == "vfat" || subtype == "msdos" ? 2 : 1;
    }
    default:
        return 1;
    }
}

// Sets the lock of type by which a download holds a file (see the class
// comment) on the whole file: false when another holds it. A file system
// that keeps no such locks cannot tell, and every file there counts as free.
bool setLock(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    return errno != EAGAIN && errno != EACCES;
}

bool lockForWriting(int fd)
{
    return setLock(fd, F_WRLCK);
}

// Whether another download holds the file (see lockForWriting).
bool heldElsewhere(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Moves from to to in one folder or two without ever replacing what is at
// to: 0, or the system's error.
int moveNoReplace(int fromDir, const char* from, int toDir, const char* to,
                  const ReceiveFolder::Claiming& claiming)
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
    if (claiming)
        claiming(nullptr);
    const int placeholder =
        ::openat(toDir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (placeholder < 0)
        return errno;
    ReceiveFolder::Facts made;
    if (claiming && regularFacts(placeholder, std::string(), made))
        claiming(&made);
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
    m_timeStep = timeStepOf(m_fd);
    m_numbersLast = numbersLast(m_fd);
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

void ReceiveFolder::Looks::clear()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_folder.clear();
}

bool ReceiveFolder::facts(const std::string& name, Facts& found, Looks* looks) const
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return regularFacts(m_fd, name, found);
    Looks once;
    Looks& folder = looks ? *looks : once;
    if (folder.m_fd < 0 || folder.m_folder.size() != slash ||
        name.compare(0, slash, folder.m_folder) != 0) {
        folder.clear();
        folder.m_folder = name.substr(0, slash);
        folder.m_fd = openBeneath(m_fd, folder.m_folder, O_PATH | O_DIRECTORY);
    }
    return folder.m_fd >= 0 && regularFacts(folder.m_fd, name.substr(slash + 1), found);
}

std::shared_ptr<ReceiveFolder::OwnFile> ReceiveFolder::ownFile(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_own.find(name);
    return found == m_own.end() ? nullptr : found->second;
}

std::optional<FileIdentity> ReceiveFolder::made(const std::string& name) const
{
    const std::shared_ptr<OwnFile> own = ownFile(name);
    if (!own)
        return std::nullopt;
    return own->identity;
}

int ReceiveFolder::create(const std::string& name, FileIdentity* identity)
{
    const int flags = O_RDWR | O_CREAT | O_EXCL;
    // A file removed between its making and its lock is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = openBeneath(m_fd, name, flags);
        if (fd < 0 && errno == ENOENT && makeFolders(name))
            fd = openBeneath(m_fd, name, flags);
        if (fd < 0)
            return -1;
        auto own = std::make_shared<OwnFile>();
        own->held.reset(fd);
        if (!lockForWriting(fd)) {
            // Another download took it up the moment it was made (an empty
            // file at a name it noted): it is that download's.
            errno = EEXIST;
            return -1;
        }
        Facts found;
        std::uint32_t links = 0;
        if (!regularFacts(fd, std::string(), found, &links))
            return -1;
        if (links == 0)
            continue;
        const int writer = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (writer < 0)
            return -1;
        if (identity)
            *identity = found.identity;
        own->identity = found.identity;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_own[name] = std::move(own);
        return writer;
    }
    errno = EEXIST;
    return -1;
}

int ReceiveFolder::openOwn(const std::string& name) const
{
    const std::shared_ptr<OwnFile> own = ownFile(name);
    if (!own) {
        errno = ENOENT;
        return -1;
    }
    Facts found;
    std::unique_lock<std::mutex> lock(own->mutex);
    if (!isAt(name, own->identity, found) || !holdWritable(*own, name)) {
        lock.unlock();
        // Whatever stands at the name now, it is not what this download made.
        release(name);
        errno = ESTALE;
        return -1;
    }
    return ::fcntl(own->held.get(), F_DUPFD_CLOEXEC, 0);
}

bool ReceiveFolder::holdWritable(OwnFile& own, const std::string& name) const
{
    if (own.writable)
        return true;
    Descriptor writing(openBeneath(m_fd, name, O_RDWR | O_NONBLOCK));
    Facts found;
    if (writing.get() < 0 || !regularFacts(writing.get(), std::string(), found) ||
        found.identity != own.identity)
        return false;
    // Its read lock goes before the write lock can be had: another download
    // that takes the file up in between has it.
    setLock(own.held.get(), F_UNLCK);
    const int status = ::fcntl(writing.get(), F_GETFL);
    if (!lockForWriting(writing.get()) || status < 0 ||
        ::fcntl(writing.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return false;
    own.held.reset(writing.release());
    own.writable = true;
    return true;
}

void ReceiveFolder::holdWhole(OwnFile& own, const std::string& name) const
{
    if (!own.writable)
        return;
    Descriptor reading(openBeneath(m_fd, name, O_RDONLY | O_NONBLOCK));
    Facts found;
    // The write lock becomes a read lock in place, so that the file is
    // held throughout.
    if (reading.get() < 0 || !regularFacts(reading.get(), std::string(), found) ||
        found.identity != own.identity || !setLock(own.held.get(), F_RDLCK) ||
        !setLock(reading.get(), F_RDLCK))
        return;
    own.held.reset(reading.release());
    own.writable = false;
}

WriteWatch ReceiveFolder::watch(const std::string& name, std::uint64_t size, StretchDone done) const
{
    std::shared_ptr<OwnFile> own = ownFile(name);
    if (!own)
        return {};
    {
        std::lock_guard<std::mutex> lock(own->mutex);
        own->hasher.endsAt(size);
        // Where its identity may not tell it apart later, a kill before its
        // first stretch is noted would leave bytes nothing vouches for.
        if (!own->identity.tellsFilesApart() || !m_numbersLast)
            own->hasher.startsWithAPage();
    }
    return [own = std::move(own), done = std::move(done)](const char* data, std::uint64_t offset,
                                                          std::size_t length) {
        std::vector<std::pair<std::uint64_t, NotedFile::Stretch>> completed;
        {
            std::lock_guard<std::mutex> lock(own->mutex);
            own->hasher.add(own->held.get(), data, offset, length, completed);
        }
        for (const auto& [start, stretch] : completed)
            done(start, stretch);
    };
}

std::optional<NotedFile> ReceiveFolder::noted(const std::string& name, std::uint64_t through) const
{
    const std::shared_ptr<OwnFile> own = ownFile(name);
    if (!own)
        return std::nullopt;
    NotedFile noted;
    noted.made = own->identity;
    std::lock_guard<std::mutex> lock(own->mutex);
    noted.stretches = own->hasher.stretches(own->held.get(), through);
    return noted;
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

bool ReceiveFolder::isAt(const std::string& name, const FileIdentity& identity, Facts& found,
                         Looks* looks) const
{
    // Beneath the folder like any other name: a file the download made may
    // have been moved outside since, and a name may have come from a record
    // that lies.
    return identity.known() && facts(name, found, looks) && found.identity == identity;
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
    const std::shared_ptr<OwnFile> own = ownFile(name);
    Facts found;
    if (!own || !ownFacts(name, found))
        return false;
    std::lock_guard<std::mutex> lock(own->mutex);
    // Its bytes are this download's (made, or taken up as far as they were
    // vouched for), and it holds the file.
    if (found.size > length && (!holdWritable(*own, name) ||
                                ::ftruncate(own->held.get(), static_cast<off_t>(length)) != 0))
        return false;
    own->hasher.cut(length);
    return true;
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
    std::shared_ptr<OwnFile> own;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_own.find(name);
    if (found == m_own.end())
        return;
    // Let go (and with it the lock, once no writer has it open) outside
    // the folder's own lock.
    own = std::move(found->second);
    m_own.erase(found);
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

void ReceiveFolder::stopReadingWhen(std::function<bool()> stop)
{
    m_stop = std::move(stop);
    m_stopped.store(false);
}

bool ReceiveFolder::stopping() const
{
    if (m_stopped.load())
        return true;
    if (!m_stop || !m_stop())
        return false;
    m_stopped.store(true);
    return true;
}

ReceiveFolder::Proof ReceiveFolder::judge(int fd, const Facts& found, const NotedFile& noted,
                                          bool goneOn, bool readBack, std::uint64_t& proven) const
{
    const FileIdentity& made = noted.made;
    const StretchHasher::Stop stop = [this] { return stopping(); };
    if (made.tellsFilesApart() && found.identity.tellsFilesApart() &&
        made.device == found.identity.device && numbersLast(fd)) {
        Proof all{ProvenPrefix{found.size}, ProvenWhole{found.size}};
        if (found.identity != made)
            return {};
        if (readBack) {
            proven = StretchHasher::vouched(fd, noted.stretches, found.size, proven, stop);
            if (m_stopped.load()) {
                Proof open;
                open.decided = false;
                return open;
            }
            all.asNoted = proven == found.size;
        }
        if (!goneOn)
            return all;
        // The last stretch it still holds whole (a round that starts earlier
        // cuts it).
        std::uint64_t start = 0;
        const NotedFile::Stretch* last = nullptr;
        for (const NotedFile::Stretch& stretch : noted.stretches) {
            if (stretch.end > found.size)
                break;
            if (last)
                start = last->end;
            last = &stretch;
        }
        if (last && !StretchHasher::agrees(fd, start, *last, stop)) {
            Proof none;
            none.decided = !m_stopped.load();
            return none;
        }
        return all;
    }
    if (found.size == 0) {
        Proof empty{ProvenPrefix{0}, std::nullopt};
        empty.asNoted = true;
        return empty;
    }
    proven = StretchHasher::vouched(fd, noted.stretches, found.size, proven, stop);
    if (m_stopped.load()) {
        Proof open{ProvenPrefix{proven}, std::nullopt};
        open.decided = false;
        return open;
    }
    const std::uint64_t vouched = proven;
    if (vouched == 0)
        return {};
    Proof proof{ProvenPrefix{vouched}, std::nullopt};
    if (vouched == found.size) {
        proof.whole = ProvenWhole{found.size};
        proof.asNoted = true;
    }
    return proof;
}

ReceiveFolder::Proof ReceiveFolder::judgeAt(const std::string& name, const NotedFile& noted,
                                            Hold hold, Descriptor& file, Facts& found,
                                            int time) const
{
    // Not blocked by whatever special file may stand at the name by now.
    file.reset(openBeneath(m_fd, name, (hold == Hold::Take ? O_RDWR : O_RDONLY) | O_NONBLOCK));
    if (file.get() < 0 || !regularFacts(file.get(), std::string(), found))
        return {};
    // Read back only where its time says something may have befallen it.
    const bool readBack = time != 0 && !sameTime(found.time, time);
    if ((hold == Hold::Take && !lockForWriting(file.get())) ||
        (hold == Hold::Look && heldElsewhere(file.get()))) {
        Proof held;
        held.heldElsewhere = true;
        return held;
    }
    const bool goneOn = hold != Hold::Placed;
    std::uint64_t proven = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto known = m_judged.find(name);
        if (known != m_judged.end() && known->second.identity == found.identity &&
            known->second.size == found.size && known->second.changeNs == found.changeNs &&
            known->second.goneOn == goneOn && known->second.noted == noted &&
            (known->second.readBack || !readBack)) {
            if (known->second.proof.decided)
                return known->second.proof;
            // What a read given up proved is not read again.
            proven = known->second.proven;
        }
    }
    const Proof proof = judge(file.get(), found, noted, goneOn, readBack, proven);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_judged[name] = {found.identity, found.size, found.changeNs, noted,
                      goneOn,         readBack,   proof,          proven};
    return proof;
}

std::optional<ReceiveFolder::ProvenPrefix> ReceiveFolder::written(const std::string& name,
                                                                  const NotedFile& noted,
                                                                  Facts& found, bool* held) const
{
    Descriptor file;
    const Proof proof = judgeAt(name, noted, Hold::Look, file, found);
    if (held)
        *held = proof.heldElsewhere;
    return proof.prefix;
}

bool ReceiveFolder::adopt(const std::string& name, const NotedFile& noted)
{
    Descriptor file;
    Facts found;
    const Proof proof = judgeAt(name, noted, Hold::Take, file, found);
    const std::optional<ProvenPrefix>& proven = proof.prefix;
    if (!proven || !proof.decided)
        return false;
    const std::uint64_t length = proven->length;
    // Written through from now on: its status is that of any file written.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status < 0 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return false;
    // Proven as far as length, and held: what lies beyond is nobody's word.
    if (found.size > length && ::ftruncate(file.get(), static_cast<off_t>(length)) != 0)
        return false;
    auto own = std::make_shared<OwnFile>();
    own->identity = found.identity;
    own->held.reset(file.release());
    NotedFile kept = noted;
    kept.cut(length);
    own->hasher.resume(kept.stretches);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_own[name] = std::move(own);
    return true;
}

ReceiveFolder::Removal ReceiveFolder::removeWhole(const std::string& name, const NotedFile& noted,
                                                  Facts* judged, std::uint64_t* proven)
{
    Descriptor file;
    Facts found;
    const Proof proof = judgeAt(name, noted, Hold::Take, file, found);
    if (judged)
        *judged = found;
    if (proven)
        *proven = proof.prefix ? proof.prefix->length : 0;
    if (!proof.decided)
        return Removal::Undecided;
    if (!proof.whole)
        return proof.prefix ? Removal::Kept : Removal::NotOwn;
    // Removed while held, and only while the name still leads to it.
    Descriptor owned;
    std::string leaf;
    const int dir = parentOf(name, leaf, owned);
    Facts there;
    if (dir < 0 || !regularFacts(dir, leaf, there) || there.identity != found.identity)
        return Removal::NotOwn;
    return ::unlinkat(dir, leaf.c_str(), 0) == 0 ? Removal::Removed : Removal::Kept;
}

ReceiveFolder::Placement ReceiveFolder::isPlaced(const std::string& name, const NotedFile& noted,
                                                 std::uint64_t size, int time, Facts& found) const
{
    Descriptor file;
    const Proof proof = judgeAt(name, noted, Hold::Placed, file, found, time);
    if (!proof.holdsWhole(size) || found.size != size)
        return Placement::None;
    // The sender's time goes only on the sender's bytes: a file the user
    // changed since keeps the user's time.
    return time != 0 && !sameTime(found.time, time) && proof.asNoted ? Placement::TimeLost
                                                                     : Placement::Placed;
}

// Some file systems make a number up each time a file is looked up anew (at
// every mount, or once it left the cache), and may give it to another file
// later: there a number says nothing of which file it is.
// - FAT (vfat, msdos) and exFAT keep no numbers: the kernel makes them from
//   where a file's entry lies, or counts them up, at each mount.
// - FUSE file systems (exFAT and NTFS drivers, sshfs and many others) show
//   whatever numbers their program makes, which many count up anew.
// - SMB shares (cifs, smb3) keep the server's numbers only where the server
//   gives them and the mount asks for them, and make them up otherwise.
// Those below keep them on disk (ext2/3/4, xfs, btrfs, f2fs, ZFS, bcachefs,
// NTFS in the kernel, HFS+, tmpfs while mounted), take the server's (NFS,
// CephFS, whose numbers are the cluster's), or show those of the layer a
// file lives on (overlay: the files a download makes live on its upper
// layer). Any other type, and one that cannot be read, counts as one that
// does not keep them: the stretches only ever claim less.
bool ReceiveFolder::keepsFileNumbers(long type)
{
    constexpr unsigned long Ntfs3Magic = 0x7366746e;
    constexpr unsigned long NtfsMagic = 0x5346544e;
    constexpr unsigned long HfsPlusMagic = 0x482b;
    constexpr unsigned long ZfsMagic = 0x2fc12fc1;
    constexpr unsigned long BcachefsMagic = 0xca451a4e;
    constexpr unsigned long CephMagic = 0x00c36400;
    switch (static_cast<unsigned long>(type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case NFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case Ntfs3Magic:
    case NtfsMagic:
    case HfsPlusMagic:
    case ZfsMagic:
    case BcachefsMagic:
    case CephMagic:
        return true;
    default:
        return false;
    }
}

bool ReceiveFolder::sameTime(int a, int b) const
{
    return std::llabs(static_cast<long long>(a) - b) < m_timeStep;
}

void ReceiveFolder::setIdentityView(std::function<void(FileIdentity&)> view)
{
    g_identityView = std::move(view);
}

void ReceiveFolder::setFileSystemView(std::function<void(long&)> view)
{
    g_fileSystemView = std::move(view);
}

int ReceiveFolder::place(const std::string& from, const std::string& to, std::uint64_t size,
                         Facts& held, bool replace, const struct timespec* times,
                         const Claiming& claiming)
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
        error = moveNoReplace(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str(), claiming);
    if (error != 0) {
        // Whole, it waits for the folder: nothing writes it meanwhile, and
        // nothing keeps its drive from being made read-only.
        if (const std::shared_ptr<OwnFile> own = ownFile(from)) {
            std::lock_guard<std::mutex> lock(own->mutex);
            holdWhole(*own, from);
        }
        return error;
    }
    if (times)
        ::utimensat(toDir, toLeaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    release(from);
    return 0;
}

bool ReceiveFolder::placeClaimed(const std::string& from, const std::string& to,
                                 const NotedFile& noted, std::uint64_t size, const Claim& claim,
                                 Facts& held, const struct timespec* times)
{
    // Held while it is moved: nobody else takes it up meanwhile.
    Descriptor file;
    const Proof proof = judgeAt(from, noted, Hold::Take, file, held);
    if (!proof.holdsWhole(size) || held.size != size)
        return false;
    Descriptor toOwned;
    std::string toLeaf;
    const int toDir = parentOf(to, toLeaf, toOwned);
    if (toDir < 0)
        return false;
    const Descriptor claimed(
        ::openat(toDir, toLeaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    Facts there;
    if (claimed.get() < 0 || !regularFacts(claimed.get(), std::string(), there) ||
        there.size != 0 || heldElsewhere(claimed.get()))
        return false;
    if (claim.made) {
        // The very file made, as it was made: nothing wrote to it since, and
        // where numbers last, it is the one numbered so.
        const Facts& made = *claim.made;
        if (there.timeNs != made.timeNs ||
            (m_numbersLast && (there.changeNs != made.changeNs || there.identity != made.identity)))
            return false;
    } else if (there.time < claim.since - m_timeStep) {
        // Killed before the empty file was noted: made no earlier than the
        // claim, as the file system keeps times (to its step, and a clock
        // read coarsely may lag a little).
        return false;
    }
    Descriptor fromOwned;
    std::string fromLeaf;
    const int fromDir = parentOf(from, fromLeaf, fromOwned);
    Facts again;
    if (fromDir < 0 || !regularFacts(fromDir, fromLeaf, again) || again.identity != held.identity ||
        ::renameat(fromDir, fromLeaf.c_str(), toDir, toLeaf.c_str()) != 0)
        return false;
    if (times)
        ::utimensat(toDir, toLeaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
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
