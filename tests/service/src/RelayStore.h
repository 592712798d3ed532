#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace ParceloraService {

// The bytes that senders upload to the transfer server for a relayed transfer,
// kept on disk in a temporary folder of the double (files may be larger than
// memory and than 4 GiB). Each file is named by its transfer's token and its
// index; held is how far it is filled without a gap, so an upload that broke
// off resumes from there. No descriptor stays open between requests: a relay
// holding tens of thousands of files must not run out of them.
class RelayStore
{
public:
    struct FileState
    {
        bool known = false;
        std::uint64_t size = 0;
        std::uint64_t held = 0;
        bool sealed = false;
        // A sender's upload round runs: more bytes may come.
        bool uploading = false;
        // Changes each time the file is started over.
        std::uint64_t generation = 0;
    };

    RelayStore();
    ~RelayStore();

    RelayStore(const RelayStore&) = delete;
    RelayStore& operator=(const RelayStore&) = delete;

    // Told (without the store's lock) when the first bytes of a transfer
    // arrive, so that exchanges waiting for its upload are looked at again.
    void setArrivalHook(std::function<void()> hook) { m_arrival = std::move(hook); }

    // Makes sure the file exists with this size; a file of another size is
    // started over (empty). False when the disk refuses.
    bool prepare(const std::string& token, std::size_t index, std::uint64_t size);
    FileState state(const std::string& token, std::size_t index) const;
    // Writes bytes at offset into the file of that generation. False, nothing
    // written, when the file is gone, was started over, is sealed, or when the
    // bytes would leave a gap or go past its size. fd is the caller's
    // descriptor of the file: opened by the first write when it is -1, kept
    // for the caller's later writes, closed by the caller.
    bool write(const std::string& token, std::size_t index, std::uint64_t generation,
               std::uint64_t offset, const char* data, std::size_t length, int& fd);
    // A new read-only descriptor of the file (the caller owns it), or -1.
    int openForReading(const std::string& token, std::size_t index) const;
    // Waits until the file holds more than offset, is no longer being
    // uploaded, was started over or dropped, or until the deadline; the
    // file's state then.
    FileState waitBeyond(const std::string& token, std::size_t index, std::uint64_t offset,
                         std::chrono::steady_clock::time_point deadline) const;
    // A sender's upload round of the transfer runs (until it is sealed or
    // dropped), so readers may follow its bytes as they arrive.
    void markUploading(const std::string& token);
    // Refuses every later write to the transfer's files.
    void seal(const std::string& token);
    // When bytes last arrived for the transfer (milliseconds since the epoch; 0: never).
    std::int64_t lastWriteMs(const std::string& token) const;
    // From now on a write to a file that holds at least bytes already waits
    // until release() (tests: an upload certainly in the middle of a file).
    void holdAfter(std::uint64_t bytes);
    // Ends the hold; returns how many writes were waiting.
    int release();
    // Forgets the transfer's files and deletes them.
    void drop(const std::string& token);
    void clear();
    // Ends every wait; the double is stopping.
    void shutdown();

private:
    struct File
    {
        std::string path;
        // The file exists on disk.
        bool created = false;
        std::uint64_t size = 0;
        std::uint64_t held = 0;
        std::uint64_t generation = 0;
    };
    using Name = std::pair<std::string, std::size_t>;

    bool ensureFolder();
    static void remove(File& file);
    // With the lock held.
    FileState stateOf(const std::string& token, std::size_t index) const;

    mutable std::mutex m_mutex;
    // Woken whenever bytes arrive or a transfer's upload ends.
    mutable std::condition_variable m_changed;
    bool m_shutdown = false;
    std::string m_folder;
    std::uint64_t m_generations = 0;
    std::map<Name, File> m_files;
    std::set<std::string> m_sealed;
    std::set<std::string> m_uploading;
    std::map<std::string, std::int64_t> m_lastWrite;
    std::function<void()> m_arrival;
    // 0: no hold.
    std::uint64_t m_holdAfter = 0;
    int m_holding = 0;
};

} // namespace ParceloraService
