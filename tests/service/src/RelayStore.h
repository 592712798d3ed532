#pragma once

#include <cstdint>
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
        // Changes each time the file is started over.
        std::uint64_t generation = 0;
    };

    RelayStore();
    ~RelayStore();

    RelayStore(const RelayStore&) = delete;
    RelayStore& operator=(const RelayStore&) = delete;

    // Makes sure the file exists with this size; a file of another size is
    // started over (empty). False when the disk refuses.
    bool prepare(const std::string& token, std::size_t index, std::uint64_t size);
    FileState state(const std::string& token, std::size_t index) const;
    // Writes bytes at offset into the file of that generation. False, nothing
    // written, when the file is gone, was started over, is sealed, or when the
    // bytes would leave a gap or go past its size.
    bool write(const std::string& token, std::size_t index, std::uint64_t generation,
               std::uint64_t offset, const char* data, std::size_t length);
    // A new read-only descriptor of the file (the caller owns it), or -1.
    int openForReading(const std::string& token, std::size_t index) const;
    // Refuses every later write to the transfer's files.
    void seal(const std::string& token);
    // When bytes last arrived for the transfer (milliseconds since the epoch; 0: never).
    std::int64_t lastWriteMs(const std::string& token) const;
    // Forgets the transfer's files and deletes them.
    void drop(const std::string& token);
    void clear();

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

    mutable std::mutex m_mutex;
    std::string m_folder;
    std::uint64_t m_generations = 0;
    std::map<Name, File> m_files;
    std::set<std::string> m_sealed;
    std::map<std::string, std::int64_t> m_lastWrite;
};

} // namespace ParceloraService
