#include "velkaro/transport/FileCallback.h"

#include "velkaro/runtime/Delays.h"

#include <algorithm>
#include <climits>
#include <thread>

namespace Velkaro {

// What the copies of one callback share, in one allocation: a transfer of
// many files holds one of these per queued file.
struct FileCallback::State
{
    std::string url;
    // The system's form of the path; empty: the bytes are only counted.
    std::string path;
    std::shared_ptr<Transfer::Shared> owner;
    OpenFile file;
    std::uint64_t size = 0;
    SourceCheck check;
    bool resumed = false;
};

FileCallback::FileCallback(const std::string& url, const std::wstring& path, std::uint64_t size,
                           Transfer* owner)
    : FileCallback(url, path, size, owner ? owner->shared() : nullptr)
{
}

FileCallback::FileCallback(const std::string& url, const std::wstring& path, std::uint64_t size,
                           std::shared_ptr<Transfer::Shared> owner)
    : FileCallback(url, path.empty() ? std::string() : WideFile::nativePath(path), std::move(owner))
{
    m_state->size = size;
}

FileCallback::FileCallback(const std::string& url, std::string nativePath,
                           std::shared_ptr<Transfer::Shared> owner)
    : m_state(std::make_shared<State>())
{
    m_state->url = url;
    m_state->path = std::move(nativePath);
    m_state->owner = owner ? std::move(owner) : std::make_shared<Transfer::Shared>();
}

FileCallback& FileCallback::resumesAt(std::uint64_t offset)
{
    m_state->resumed = offset > 0;
    return *this;
}

Reader FileCallback::reader() const
{
    return [callback = *this](char* buffer, std::uint64_t offset, std::uint32_t length) mutable {
        return callback.read(buffer, offset, length);
    };
}

Writer FileCallback::writer() const
{
    return
        [callback = *this](const char* data, std::uint64_t offset, std::uint32_t length) mutable {
            return callback.write(data, offset, length);
        };
}

void FileCallback::checkAtEnd(SourceCheck check)
{
    m_state->check = std::move(check);
}

int FileCallback::read(char* buffer, std::uint64_t offset, std::uint32_t length)
{
    const std::size_t wanted = length > INT_MAX ? INT_MAX : length;
    std::int64_t n;
    bool opened = false;
    bool end = false;
    {
        std::lock_guard<std::mutex> lock(m_state->file.mutex);
        if (!open(WideFile::Mode::Read, opened))
            return -1;
        n = m_state->file.file.readAt(buffer, wanted, offset);
        if (n > 0) {
            m_state->file.position = offset + static_cast<std::uint64_t>(n);
            end = m_state->file.position == m_state->size;
        }
    }
    if (opened)
        remember();
    // The last bytes go only while the file is what was announced: one
    // rewritten meanwhile would reach the peer torn, old bytes before new.
    if (end && m_state->check && !m_state->check())
        return -1;
    throttle();
    return static_cast<int>(n);
}

int FileCallback::write(const char* data, std::uint64_t offset, std::uint32_t length)
{
    const std::size_t count = length > INT_MAX ? INT_MAX : length;
    std::int64_t n;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(m_state->file.mutex);
        if (m_state->path.empty()) {
            // Nothing is stored; the bytes are only counted.
            m_state->file.position = offset + count;
            n = static_cast<std::int64_t>(count);
        } else {
            // A transfer that starts at 0 makes its file: what is there is
            // someone else's and is never emptied. A reopen, or a transfer
            // that goes on from bytes held, keeps the contents.
            const bool create = offset == 0 && !m_state->file.opened && !m_state->resumed;
            if (!open(create ? WideFile::Mode::Create : WideFile::Mode::Write, opened))
                return -1;
            // Bytes only ever join what the file holds: a write past its end
            // would leave a gap that reads as zeros.
            if (offset > m_state->file.length)
                return -1;
            // Told first: what is noted of bytes before they land vouches
            // for them whatever moment a kill picks (see WriteWatch).
            if (m_state->file.watch)
                m_state->file.watch(data, offset, count);
            n = m_state->file.file.writeAt(data, count, offset);
            if (n > 0) {
                m_state->file.position = offset + static_cast<std::uint64_t>(n);
                m_state->file.length = std::max(m_state->file.length, m_state->file.position);
            }
        }
    }
    if (opened)
        remember();
    throttle();
    return static_cast<int>(n);
}

bool FileCallback::open(WideFile::Mode mode, bool& opened)
{
    if (m_state->file.file.isOpen())
        return true;
    const Transfer::FileOpener& opener = m_state->owner->opener;
    if (opener && mode != WideFile::Mode::Read) {
        if (!opener(m_state->path, mode, m_state->file.file, m_state->file.watch))
            return false;
    } else if (!m_state->file.file.openNative(m_state->path, mode)) {
        return false;
    }
    if (mode == WideFile::Mode::Create)
        m_state->file.length = 0;
    else if (!m_state->file.file.size(m_state->file.length))
        return false;
    m_state->file.opened = opened = true;
    m_state->file.position = 0;
    return true;
}

void FileCallback::remember()
{
    std::lock_guard<std::mutex> lock(m_state->owner->fileMutex);
    m_state->owner->openFiles[m_state->url] = std::shared_ptr<OpenFile>(m_state, &m_state->file);
}

void FileCallback::throttle()
{
    using Clock = std::chrono::steady_clock;
    const std::uint64_t limit = m_state->owner->speedLimit;
    {
        std::lock_guard<std::mutex> lock(m_state->file.mutex);
        if (limit == 0) {
            m_state->file.windowOpen = false;
            return;
        }
        if (!m_state->file.windowOpen || m_state->file.position < m_state->file.windowStart) {
            m_state->file.windowOpen = true;
            m_state->file.windowTime = Clock::now();
            m_state->file.windowStart = m_state->file.position;
        }
    }
    for (int i = 0; i < 100; ++i) {
        if (m_state->owner->canceled)
            return;
        std::uint64_t rate;
        {
            std::lock_guard<std::mutex> lock(m_state->file.mutex);
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     Clock::now() - m_state->file.windowTime)
                                     .count();
            if (elapsed <= 0)
                return;
            rate = ((m_state->file.position - m_state->file.windowStart) /
                    static_cast<std::uint64_t>(elapsed)) *
                   1000;
        }
        if (rate <= limit)
            return;
        std::this_thread::sleep_for(Delays::scaled(Delays::SpeedLimitStep));
    }
}

} // namespace Velkaro
