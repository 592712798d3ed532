/*
 * Transfer keeps its cancel flag, speed limit and table of open files in one Shared object held by
 * shared_ptr, so they can outlive the Transfer itself. receiveToFile and sendFromFile wrap a file
 * in a FileCallback and pass its writer or reader to receive or send. notify closes and forgets
 * the url's open file when a transfer ends or is refused, and then forwards the event to m_event
 * if one is set.
 */
#include "velkaro/transport/Transfer.h"

#include "velkaro/transport/FileCallback.h"
#include "velkaro/transport/WideFile.h"

namespace Velkaro {

Transfer::Transfer() : m_shared(std::make_shared<Shared>()) {}

Transfer::~Transfer() = default;

bool Transfer::receiveToFile(const std::string& url, std::uint64_t size, const std::wstring& path,
                             std::uint64_t offset)
{
    return receive(url, size, FileCallback(url, path, size, this).resumesAt(offset).writer(),
                   offset);
}

bool Transfer::sendFromFile(const std::wstring& path, std::uint64_t offset, const std::string& url,
                            SourceCheck check)
{
    std::uint64_t size = 0;
    // A missing file, or one this process may not read, fails here before send is called.
    if (!WideFile::sizeOf(path, size))
        return false;
    FileCallback source(url, path, size, this);
    source.checkAtEnd(std::move(check));
    return send(source.reader(), offset, size, url);
}

void Transfer::cancel()
{
    m_shared->canceled = true;
}

void Transfer::setSpeedLimit(std::uint64_t bytesPerSecond)
{
    m_shared->speedLimit = bytesPerSecond;
}

void Transfer::notify(const std::string& url, std::uint64_t offset, std::uint64_t size,
                      EventType type)
{
    // On end or refusal the url's entry is taken out under fileMutex and closed only after that
    // lock is released, under the file's own mutex. A second end event for the same url finds
    // nothing and is only forwarded.
    if (type == EventEnd || type == EventRefused) {
        std::shared_ptr<OpenFile> file;
        {
            std::lock_guard<std::mutex> lock(m_shared->fileMutex);
            auto it = m_shared->openFiles.find(url);
            if (it != m_shared->openFiles.end()) {
                file = std::move(it->second);
                m_shared->openFiles.erase(it);
            }
        }
        if (file) {
            std::lock_guard<std::mutex> lock(file->mutex);
            file->file.close();
            file->watch = nullptr;
        }
    }
    if (m_event)
        m_event(url, offset, size, type);
}

void Transfer::setProxy(const std::string& user, const std::string& password)
{
    m_useProxy = true;
    m_proxyUser = user;
    m_proxyPassword = password;
}

std::shared_ptr<const std::atomic<bool>> Transfer::cancelFlag() const
{
    // The aliasing constructor points at canceled but shares ownership of all of Shared, so the
    // flag stays valid for whoever holds it after the Transfer is gone.
    return std::shared_ptr<const std::atomic<bool>>(m_shared, &m_shared->canceled);
}

} // namespace Velkaro
