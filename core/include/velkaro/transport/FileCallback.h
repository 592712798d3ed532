#pragma once

#include "velkaro/transport/OpenFile.h"
#include "velkaro/transport/Transfer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Velkaro {

// Turns a local file into a transport's reader or writer, and holds the
// owner's speed limit while doing so. Copies share one descriptor. The size
// is where a file to send ends: the read that reaches it asks the check.
class FileCallback
{
public:
    FileCallback(const std::string& url, const std::wstring& path, std::uint64_t size,
                 Transfer* owner);
    // For a transport known only by its shared state; none gives the
    // callback a state of its own.
    FileCallback(const std::string& url, const std::wstring& path, std::uint64_t size,
                 std::shared_ptr<Transfer::Shared> owner);
    // The same with the system's form of the path (empty: the bytes are only
    // counted).
    FileCallback(const std::string& url, std::string nativePath,
                 std::shared_ptr<Transfer::Shared> owner);

    // Before copies are made: the read that reaches the end fails instead
    // when check says the file is no longer what was announced.
    void checkAtEnd(SourceCheck check);

    // The transfer goes on from bytes held up to offset: when that is past
    // 0 the file is there already and is only opened, also when a server
    // sends it again from its first byte. A transfer from 0 makes its file.
    FileCallback& resumesAt(std::uint64_t offset);

    int read(char* buffer, std::uint64_t offset, std::uint32_t length);
    int write(const char* data, std::uint64_t offset, std::uint32_t length);

    Reader reader() const;
    Writer writer() const;

private:
    // With the file's lock held: opens the file in mode when it is not
    // open. False when that fails.
    bool open(WideFile::Mode mode, bool& opened);
    void remember();
    void throttle();

    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace Velkaro
