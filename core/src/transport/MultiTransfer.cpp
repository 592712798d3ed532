/*
 * Holds a queue of transfer jobs between the threads that call receive, receiveToFile and send,
 * and a worker that takes them with takeNext. Once openQueue has bounded it, enqueue blocks while
 * QueueAhead jobs are waiting; takeNext blocks until a job, the end of the queue, a stop or a
 * cancel. endQueue lets the taker drain what is left and then get false, stopQueue refuses new
 * jobs and wakes both sides, and releaseQueue drops pending jobs and resets all flags for another
 * round. All queue state is guarded by m_queueMutex, with m_queued and m_taken as the two
 * condition variables.
 */
#include "velkaro/transport/MultiTransfer.h"

#include "velkaro/transport/FileCallback.h"
#include "velkaro/transport/WideFile.h"

namespace Velkaro {

bool MultiTransfer::receive(const std::string& url, std::uint64_t size, Writer writer,
                            std::uint64_t offset)
{
    FileInfo file;
    file.url = url;
    file.writer = std::move(writer);
    file.offset = offset;
    file.size = size;
    return enqueue(std::move(file));
}

bool MultiTransfer::receiveToFile(const std::string& url, std::uint64_t size,
                                  const std::wstring& path, std::uint64_t offset)
{
    FileInfo file;
    file.url = url;
    // An empty path leaves file empty, while the job is still marked as going to a file.
    file.file = path.empty() ? std::string() : WideFile::nativePath(path);
    file.toFile = true;
    file.offset = offset;
    file.size = size;
    return enqueue(std::move(file));
}

Writer MultiTransfer::fileWriter(const FileInfo& file)
{
    // The writer resumes at the job's offset and holds the transfer's shared state.
    return FileCallback(file.url, file.file, shared()).resumesAt(file.offset).writer();
}

bool MultiTransfer::send(Reader reader, std::uint64_t offset, std::uint64_t size,
                         const std::string& url)
{
    FileInfo file;
    file.url = url;
    file.reader = std::move(reader);
    file.offset = offset;
    file.size = size;
    return enqueue(std::move(file));
}

void MultiTransfer::cancel()
{
    // The flag is set first, so every waiter woken below sees it.
    Transfer::cancel();
    // Taken and given back under the lock: a wait that looked at the flag
    // before it was set is woken.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queued.notify_all();
    m_taken.notify_all();
}

// Does nothing.
void MultiTransfer::begin(unsigned int) {}

// Does nothing.
void MultiTransfer::halt() {}

bool MultiTransfer::accepting() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return !m_stopped && !isCanceled();
}

bool MultiTransfer::enqueue(FileInfo file)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // An unbounded queue never blocks. A cancel releases the wait but the job is still queued;
    // only a stopped queue refuses it.
    m_taken.wait(lock, [this] {
        return !m_bounded || m_stopped || isCanceled() || m_queue.size() < QueueAhead;
    });
    if (m_stopped)
        return false;
    m_queue.push_back(std::move(file));
    m_queued.notify_one();
    return true;
}

bool MultiTransfer::takeNext(FileInfo& file)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queued.wait(lock,
                  [this] { return m_stopped || isCanceled() || m_ended || !m_queue.empty(); });
    // After endQueue, jobs still waiting are taken first; false comes only once the queue is
    // empty.
    if (m_stopped || isCanceled() || m_queue.empty())
        return false;
    file = std::move(m_queue.front());
    m_queue.pop_front();
    // The queueing side is woken once half the stretch is free, not for
    // every file taken: it then fills the stretch in one go.
    if (m_queue.size() == QueueAhead / 2)
        m_taken.notify_one();
    return true;
}

std::size_t MultiTransfer::queuedCount() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue.size();
}

void MultiTransfer::endQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_ended = true;
    m_queued.notify_all();
}

void MultiTransfer::stopQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_stopped = true;
    m_queued.notify_all();
    m_taken.notify_all();
}

void MultiTransfer::openQueue()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_bounded = true;
}

void MultiTransfer::releaseQueue()
{
    // Declared before the lock, so the dropped jobs are destroyed only after the mutex is
    // released.
    std::deque<FileInfo> dropped;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    dropped.swap(m_queue);
    m_bounded = false;
    m_ended = false;
    m_stopped = false;
    // Queueing threads blocked on the bound return now that the queue is unbounded.
    m_taken.notify_all();
}

} // namespace Velkaro
