#include "velkaro/transport/FileCallback.h"

#include "velkaro/runtime/Delays.h"

#include <climits>
#include <thread>

namespace Velkaro {

FileCallback::FileCallback(const std::string& url, const std::wstring& path, std::uint64_t size,
                           Transfer* owner)
    : FileCallback(url, path, size, owner ? owner->shared() : nullptr)
{
}

FileCallback::FileCallback(const std::string& url, const std::wstring& path, std::uint64_t size,
                           std::shared_ptr<Transfer::Shared> owner)
    : m_url(url), m_path(path), m_size(size),
      m_owner(owner ? std::move(owner) : std::make_shared<Transfer::Shared>()),
      m_file(std::make_shared<OpenFile>())
{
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

int FileCallback::read(char* buffer, std::uint64_t offset, std::uint32_t length)
{
    const std::size_t wanted = length > INT_MAX ? INT_MAX : length;
    std::int64_t n;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(m_file->mutex);
        if (!openAt(WideFile::Mode::Read, offset, opened))
            return -1;
        n = m_file->file.read(buffer, wanted);
        if (n > 0)
            m_file->position += static_cast<std::uint64_t>(n);
    }
    if (opened)
        remember();
    throttle();
    return static_cast<int>(n);
}

int FileCallback::write(const char* data, std::uint64_t offset, std::uint32_t length)
{
    const std::size_t count = length > INT_MAX ? INT_MAX : length;
    std::int64_t n;
    bool opened = false;
    {
        std::lock_guard<std::mutex> lock(m_file->mutex);
        if (m_path.empty()) {
            // Nothing is stored; the bytes are only counted.
            m_file->position = offset + count;
            n = static_cast<std::int64_t>(count);
        } else {
            // Only the first open of a transfer that starts at 0 drops what
            // an earlier attempt left; a reopen keeps the contents.
            const bool truncate = offset == 0 && !m_file->opened;
            if (!openAt(truncate ? WideFile::Mode::WriteTruncate : WideFile::Mode::Write, offset,
                        opened))
                return -1;
            n = m_file->file.write(data, count);
            if (n > 0)
                m_file->position += static_cast<std::uint64_t>(n);
        }
    }
    if (opened)
        remember();
    throttle();
    return static_cast<int>(n);
}

bool FileCallback::openAt(WideFile::Mode mode, std::uint64_t offset, bool& opened)
{
    if (!m_file->file.isOpen()) {
        if (!m_file->file.open(m_path, mode))
            return false;
        m_file->opened = opened = true;
        m_file->position = 0;
    }
    if (offset != m_file->position) {
        if (!m_file->file.seek(offset))
            return false;
        m_file->position = offset;
    }
    return true;
}

void FileCallback::remember()
{
    std::lock_guard<std::mutex> lock(m_owner->fileMutex);
    m_owner->openFiles[m_url] = m_file;
}

void FileCallback::throttle()
{
    using Clock = std::chrono::steady_clock;
    const std::uint64_t limit = m_owner->speedLimit;
    {
        std::lock_guard<std::mutex> lock(m_file->mutex);
        if (limit == 0) {
            m_file->windowOpen = false;
            return;
        }
        if (!m_file->windowOpen || m_file->position < m_file->windowStart) {
            m_file->windowOpen = true;
            m_file->windowTime = Clock::now();
            m_file->windowStart = m_file->position;
        }
    }
    for (int i = 0; i < 100; ++i) {
        if (m_owner->canceled)
            return;
        std::uint64_t rate;
        {
            std::lock_guard<std::mutex> lock(m_file->mutex);
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     Clock::now() - m_file->windowTime)
                                     .count();
            if (elapsed <= 0)
                return;
            rate =
                ((m_file->position - m_file->windowStart) / static_cast<std::uint64_t>(elapsed)) *
                1000;
        }
        if (rate <= limit)
            return;
        std::this_thread::sleep_for(Delays::scaled(Delays::SpeedLimitStep));
    }
}

} // namespace Velkaro
