#include "velkaro/transport/ActiveMultiHttp.h"

#include "velkaro/runtime/Log.h"
#include "velkaro/transport/ActiveHttp.h"

#include <algorithm>
#include <memory>

namespace Velkaro {

ActiveMultiHttp::ActiveMultiHttp() = default;

ActiveMultiHttp::~ActiveMultiHttp()
{
    halt();
}

void ActiveMultiHttp::begin(unsigned int parallelNumber)
{
    if (m_begun)
        return;
    openQueue();
    // A count below 1 would never let a part start.
    startParts(std::max(1u, parallelNumber));
}

bool ActiveMultiHttp::transferAll(unsigned int parallelNumber)
{
    if (!m_begun) {
        // The queue is known whole: no more parts than files.
        endQueue();
        startParts(std::min<std::size_t>(std::max(1u, parallelNumber), queuedCount()));
    } else {
        endQueue();
    }
    const bool ok = joinParts();
    releaseQueue();
    return ok && !isCanceled();
}

void ActiveMultiHttp::halt()
{
    if (!m_begun)
        return;
    stopQueue();
    joinParts();
    releaseQueue();
}

void ActiveMultiHttp::startParts(std::size_t count)
{
    // A fixed set of parts, each with its own connection, takes the files in
    // queue order: at most the parallel count run at once, and a connection
    // serves file after file instead of one connection per file.
    m_begun = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ok = true;
    }
    for (std::size_t i = 0; i < count; ++i)
        m_parts.push_back(makePart());
    m_workers.reserve(m_parts.size());
    for (auto& part : m_parts)
        m_workers.emplace_back(&ActiveMultiHttp::work, this, std::ref(*part));
}

void ActiveMultiHttp::work(ActiveHttp& part)
{
    FileInfo file;
    while (takeNext(file)) {
        const bool result = transferWith(part, file);
        // What the file held (its writer and reader) goes before the next.
        file = FileInfo();
        if (result)
            continue;
        // Stopped before it is told: no part takes a file after the word.
        stopQueue();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ok)
            logText("a part failed: no new parts start\n");
        m_ok = false;
    }
}

bool ActiveMultiHttp::joinParts()
{
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& part : m_parts)
        m_running.remove(part.get());
    m_parts.clear();
    m_begun = false;
    return m_ok;
}

std::unique_ptr<ActiveHttp> ActiveMultiHttp::makePart()
{
    auto part = std::make_unique<ActiveHttp>();
    part->setEventHandler([this](const std::string& url, std::uint64_t offset, std::uint64_t size,
                                 EventType type) { notify(url, offset, size, type); });
    std::lock_guard<std::mutex> lock(m_mutex);
    part->setSpeedLimit(speedLimit());
    m_running.push_back(part.get());
    // A cancel that came before the part was listed still reaches it.
    if (isCanceled())
        part->cancel();
    return part;
}

bool ActiveMultiHttp::transferWith(ActiveHttp& part, const FileInfo& file)
{
    bool ok = false;
    if (file.reader)
        ok = part.send(file.reader, file.offset, file.size, file.url);
    else if (file.toFile)
        ok = part.receive(file.url, file.size, fileWriter(file), file.offset);
    else if (file.writer)
        ok = part.receive(file.url, file.size, file.writer, file.offset);
    if (!ok)
        m_networkError = part.hasNetworkError();
    return ok;
}

bool ActiveMultiHttp::transferOne(const FileInfo& file)
{
    std::unique_ptr<ActiveHttp> part = makePart();
    const bool ok = transferWith(*part, file);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.remove(part.get());
    return ok;
}

void ActiveMultiHttp::setSpeedLimit(std::uint64_t bytesPerSecond)
{
    MultiTransfer::setSpeedLimit(bytesPerSecond);
    // The files' writers hold this transport's limit; a part only learns
    // from its own whether the pieces it receives may be gathered.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ActiveHttp* part : m_running)
        part->setSpeedLimit(bytesPerSecond);
}

void ActiveMultiHttp::cancel()
{
    MultiTransfer::cancel();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ActiveHttp* part : m_running)
        part->cancel();
}

} // namespace Velkaro
