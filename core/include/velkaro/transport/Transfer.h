#pragma once

#include "velkaro/transport/OpenFile.h"
#include "velkaro/transport/WideFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Velkaro {

// Copies up to length bytes of the data at offset into buffer: the count
// copied, 0 at the end, -1 on failure.
using Reader = std::function<int(char* buffer, std::uint64_t offset, std::uint32_t length)>;
// Stores length bytes at offset: the count stored, -1 on failure.
using Writer = std::function<int(const char* data, std::uint64_t offset, std::uint32_t length)>;
// Asked once the last byte of a file to send has been read, before it goes
// (or, where the file is sent without being read here, once it went): false
// when the file is no longer what was announced, which fails its transfer.
using SourceCheck = std::function<bool()>;

// Moves the bytes of files over HTTP for a transfer task, from readers and
// into writers at explicit byte offsets, so that any file can resume.
class Transfer
{
public:
    enum EventType
    {
        // A file's transfer begins; offset = where it starts.
        EventStart = 0,
        // offset = how far it got.
        EventProgress = 1,
        // offset = where it stopped (the size when complete).
        EventEnd = 2,
        // The answer was refused (a length or range other than asked for, a
        // status that is not accepted): the file is not complete, whatever
        // arrived. offset = where the bytes that can be kept end (where the
        // request began).
        EventRefused = 3,
    };
    using EventFunction = std::function<void(const std::string& url, std::uint64_t offset,
                                             std::uint64_t size, EventType type)>;
    // Opens a file that received bytes are written to (mode Write or
    // Create), in place of a plain open of path. It may write them under
    // another path, which it then leaves in path: the file is reopened there
    // later. It may set watch, which then hears of every write to the file
    // while it is open.
    using FileOpener = std::function<bool(std::string& path, WideFile::Mode mode, WideFile& file,
                                          WriteWatch& watch)>;

    // What the callbacks of this transport reach, possibly from other threads
    // and after the transport itself is gone: they hold it by shared pointer.
    struct Shared
    {
        std::atomic<bool> canceled{false};
        std::atomic<std::uint64_t> speedLimit{0};
        std::mutex fileMutex;
        std::map<std::string, std::shared_ptr<OpenFile>> openFiles;
        // Set before the first file is handed over, read-only afterwards.
        FileOpener opener;
    };

    Transfer();
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    virtual bool receive(const std::string& url, std::uint64_t size, Writer writer,
                         std::uint64_t offset) = 0;
    // Writes into the file at path; an empty path stores nothing but counts
    // the bytes.
    virtual bool receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                               std::uint64_t offset);
    virtual bool send(Reader reader, std::uint64_t offset, std::uint64_t size,
                      const std::string& url) = 0;
    // False without any request when the file does not exist. check, when
    // given, is asked as the file's last byte goes.
    virtual bool sendFromFile(const std::wstring& path, std::uint64_t offset,
                              const std::string& url, SourceCheck check = {});
    virtual void cancel();
    virtual bool hasNetworkError() const { return false; }
    virtual bool hasFileError() const { return false; }
    virtual void setSpeedLimit(std::uint64_t bytesPerSecond);
    // Closes the file of url at its end (or refused) event, then hands the
    // event on.
    virtual void notify(const std::string& url, std::uint64_t offset, std::uint64_t size,
                        EventType type);

    void setEventHandler(EventFunction event) { m_event = std::move(event); }
    // Only before any file was handed to the transport.
    void setFileOpener(FileOpener opener) { m_shared->opener = std::move(opener); }
    bool hasFileOpener() const { return static_cast<bool>(m_shared->opener); }
    void setProxy(const std::string& user, const std::string& password);
    void setServerRelay(bool relay) { m_serverRelay = relay; }

    bool isCanceled() const { return m_shared->canceled; }
    std::uint64_t speedLimit() const { return m_shared->speedLimit; }
    const std::shared_ptr<Shared>& shared() const { return m_shared; }
    // The canceled flag, kept alive for whoever holds it.
    std::shared_ptr<const std::atomic<bool>> cancelFlag() const;

protected:
    bool useProxy() const { return m_useProxy; }
    bool isServerRelay() const { return m_serverRelay; }
    const std::string& proxyUser() const { return m_proxyUser; }
    const std::string& proxyPassword() const { return m_proxyPassword; }

private:
    std::shared_ptr<Shared> m_shared;
    bool m_useProxy = false;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    bool m_serverRelay = false;
    EventFunction m_event;
};

} // namespace Velkaro
