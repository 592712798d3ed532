#include "velkaro/transport/ActiveMultiHttp.h"

#include "velkaro/runtime/Log.h"
#include "velkaro/transport/ActiveHttp.h"

#include <memory>
#include <thread>
#include <vector>

namespace Velkaro {

bool ActiveMultiHttp::transferAll(unsigned int parallelNumber)
{
    // A count below 1 would never let a part start.
    const std::size_t limit = parallelNumber < 1 ? 1 : parallelNumber;
    const std::list<FileInfo>& files = queue();

    // A fixed set of parts, each with its own connection, takes the files in
    // queue order: at most the parallel count run at once, and a connection
    // serves file after file instead of one connection per file.
    std::vector<std::unique_ptr<ActiveHttp>> parts;
    for (std::size_t i = 0; i < limit && i < files.size(); ++i)
        parts.push_back(makePart());

    auto next = files.begin();
    bool ok = true;
    auto work = [&](ActiveHttp& part) {
        for (;;) {
            const FileInfo* file;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (isCanceled() || !ok || next == files.end())
                    return;
                file = &*next;
                ++next;
            }
            const bool result = transferWith(part, *file);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!result && ok)
                logText("a part failed: no new parts start\n");
            ok = ok && result;
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(parts.size());
    for (auto& part : parts)
        workers.emplace_back(work, std::ref(*part));
    for (std::thread& worker : workers)
        worker.join();

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& part : parts)
            m_running.remove(part.get());
    }
    releaseQueue();
    return ok && !isCanceled();
}

std::unique_ptr<ActiveHttp> ActiveMultiHttp::makePart()
{
    auto part = std::make_unique<ActiveHttp>();
    part->setEventHandler([this](const std::string& url, std::uint64_t offset, std::uint64_t size,
                                 EventType type) { notify(url, offset, size, type); });
    std::lock_guard<std::mutex> lock(m_mutex);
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

void ActiveMultiHttp::cancel()
{
    MultiTransfer::cancel();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ActiveHttp* part : m_running)
        part->cancel();
}

} // namespace Velkaro
