/*
 * Keeps relayed files on disk in one temporary folder, made when first needed. An in-memory map
 * from (token, index) to path, size, held and generation sits beside them, and one mutex guards it
 * all. prepare creates or truncates a file and gives it a new generation. Writes then extend held
 * without gaps, and openForReading and waitBeyond let readers follow them; seal, drop, clear and
 * shutdown end that. One condition variable wakes both readers in waitBeyond and writes parked by
 * holdAfter, and every change they wait on notifies it.
 */
#include "RelayStore.h"

#include "State.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ParceloraService {

// Offsets past 4 GiB reach pwrite and pread as off_t.
static_assert(sizeof(off_t) >= 8, "relayed files need 64-bit offsets");

namespace {

// A descriptor for the span of one call.
struct Descriptor
{
    // Owns the descriptor and closes it when the call returns, on every path; copying is refused
    // so that it is closed only once.
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

} // namespace

RelayStore::RelayStore() = default;

RelayStore::~RelayStore()
{
    clear();
    // rmdir removes only an empty folder; clear has just unlinked the files in it.
    if (!m_folder.empty())
        ::rmdir(m_folder.c_str());
}

bool RelayStore::ensureFolder()
{
    if (!m_folder.empty())
        return true;
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
    // null-terminated buffer.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/parcelora-relay-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return false;
    m_folder = buffer.data();
    return true;
}

void RelayStore::remove(File& file)
{
    // Only marks the file as gone and deletes it from disk; the callers erase the map entry
    // afterwards.
    file.created = false;
    if (!file.path.empty())
        ::unlink(file.path.c_str());
}

bool RelayStore::prepare(const std::string& token, std::size_t index, std::uint64_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Name name{token, index};
    auto it = m_files.find(name);
    // Same size and already on disk: left as it is, so held survives and an upload that broke off
    // can resume.
    if (it != m_files.end() && it->second.size == size && it->second.created)
        return true;
    if (!ensureFolder())
        return false;
    File file;
    // An existing entry keeps its path. A new one is named token-index, so token ab12 with index 3
    // gives ab12-3 in the folder.
    if (it != m_files.end())
        file = it->second;
    else
        file.path = m_folder + "/" + token + "-" + std::to_string(index);
    // Created (or emptied) and closed again: writes open it for their piece.
    const Descriptor emptied(
        ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    // When open fails, the entry is still recorded with created false, so writes and reads are
    // refused until a later prepare succeeds.
    file.created = emptied.fd >= 0;
    file.size = size;
    file.held = 0;
    // A fresh value from a store-wide counter. Uploads and streams bound to the old generation
    // fail, and waitBeyond wakes on the change.
    file.generation = ++m_generations;
    m_files[name] = file;
    m_changed.notify_all();
    return file.created;
}

RelayStore::FileState RelayStore::state(const std::string& token, std::size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return stateOf(token, index);
}

RelayStore::FileState RelayStore::stateOf(const std::string& token, std::size_t index) const
{
    FileState out;
    auto it = m_files.find(Name{token, index});
    if (it == m_files.end())
        return out;
    out.known = true;
    out.size = it->second.size;
    out.held = it->second.held;
    out.generation = it->second.generation;
    // Sealing and uploading apply to the whole transfer, not to one file; a sealed transfer never
    // counts as uploading.
    out.sealed = m_sealed.count(token) != 0;
    out.uploading = !out.sealed && m_uploading.count(token) != 0;
    return out;
}

RelayStore::FileState RelayStore::waitBeyond(const std::string& token, std::size_t index,
                                             std::uint64_t offset,
                                             std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    FileState first = stateOf(token, index);
    FileState now = first;
    // The predicate is checked under the lock before any wait, so a condition already met returns
    // at once. A dropped file reports known false and uploading false, which also ends the wait.
    // At the deadline, the latest state is returned as it stands.
    m_changed.wait_until(lock, deadline, [&] {
        now = stateOf(token, index);
        return m_shutdown || now.held > offset || !now.uploading ||
               now.generation != first.generation;
    });
    return now;
}

void RelayStore::markUploading(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uploading.insert(token);
}

bool RelayStore::write(const std::string& token, std::size_t index, std::uint64_t generation,
                       std::uint64_t offset, const char* data, std::size_t length, int& fd)
{
    bool first = false;
    bool whole = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The hold is judged by the piece's starting offset. The wait releases the lock, and
        // m_holding counts parked writes for release().
        if (m_holdAfter != 0 && offset >= m_holdAfter) {
            ++m_holding;
            m_changed.wait(lock, [this] { return m_shutdown || m_holdAfter == 0; });
            --m_holding;
        }
        auto it = m_files.find(Name{token, index});
        // Checked after any hold, because the file may have been dropped, sealed or started over
        // in the meantime.
        if (it == m_files.end() || m_sealed.count(token) != 0)
            return false;
        File& file = it->second;
        // offset > size - length is the overflow-free form of offset + length > size; offset >
        // held would leave a gap.
        if (file.generation != generation || !file.created || offset > file.held ||
            length > file.size || offset > file.size - length)
            return false;
        // Opened by the request's first piece and kept for its others only
        // (see the class comment).
        if (fd < 0)
            fd = ::open(file.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::size_t done = 0;
        // pwrite runs under the store's lock, so writes to every file are serialized. EINTR
        // retries, while 0 or an error stops with what was done so far.
        while (done < length) {
            ssize_t n = ::pwrite(fd, data + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Even a partial write advances held: with held 500, writing 200 bytes at offset 400 gives
        // held 600. A rewrite that stays below held changes nothing.
        if (offset + done > file.held) {
            file.held = offset + done;
            m_changed.notify_all();
        }
        // first is true only for the first write of the token that stores any bytes; m_lastWrite
        // is stamped even when none were stored.
        first = m_lastWrite.count(token) == 0 && done > 0;
        m_lastWrite[token] = State::nowMs();
        whole = done == length;
    }
    // Called after the lock is released, so the hook may call back into the store.
    if (first && m_arrival)
        m_arrival();
    return whole;
}

int RelayStore::openForReading(const std::string& token, std::size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_files.find(Name{token, index});
    if (it == m_files.end() || !it->second.created)
        return -1;
    // A new descriptor on every call, outside the store's bookkeeping; the caller closes it.
    return ::open(it->second.path.c_str(), O_RDONLY | O_CLOEXEC);
}

void RelayStore::seal(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sealed.insert(token);
    m_uploading.erase(token);
    // Wakes followers so they see the upload end and stop waiting.
    m_changed.notify_all();
}

std::int64_t RelayStore::lastWriteMs(const std::string& token) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_lastWrite.find(token);
    return it == m_lastWrite.end() ? 0 : it->second;
}

void RelayStore::holdAfter(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdAfter = bytes;
    m_changed.notify_all();
}

int RelayStore::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdAfter = 0;
    m_changed.notify_all();
    // Read after the hold is lifted; each woken write lowers the count once it runs.
    return m_holding;
}

void RelayStore::drop(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Names sort by token and then by index, so the walk from index 0 covers exactly this token's
    // files.
    for (auto it = m_files.lower_bound(Name{token, 0});
         it != m_files.end() && it->first.first == token;) {
        remove(it->second);
        it = m_files.erase(it);
    }
    m_sealed.erase(token);
    m_uploading.erase(token);
    m_lastWrite.erase(token);
    m_changed.notify_all();
}

void RelayStore::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [name, file] : m_files)
        remove(file);
    m_files.clear();
    m_sealed.clear();
    m_uploading.clear();
    m_lastWrite.clear();
    // Lifting the hold wakes parked writes, which then find their files gone.
    m_holdAfter = 0;
    m_changed.notify_all();
}

void RelayStore::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stays set: every later waitBeyond or hold returns at once.
    m_shutdown = true;
    m_changed.notify_all();
}

} // namespace ParceloraService
