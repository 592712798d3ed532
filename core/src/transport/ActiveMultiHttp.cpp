#include "velkaro/transport/ActiveMultiHttp.h"

#include "velkaro/transport/ActiveHttp.h"
#include "velkaro/runtime/Log.h"

#include <chrono>
#include <future>
#include <memory>

namespace Velkaro {

bool ActiveMultiHttp::transferAll(unsigned int parallelNumber)
{
    // A count below 1 would never let a part start.
    const std::size_t limit = parallelNumber < 1 ? 1 : parallelNumber;

    struct Job
    {
        std::future<void> future;
        bool finished = false;
        bool result = false;
    };
    std::list<Job> jobs;
    bool ok = true;

    for (const FileInfo& file : queue()) {
        if (isCanceled() || !ok)
            break;
        Job& job = jobs.emplace_back();
        job.future = std::async(std::launch::async, [this, &file, &job] {
            const bool result = transferOne(file);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job.result = result;
                job.finished = true;
            }
            m_partEnded.notify_all();
        });

        std::unique_lock<std::mutex> lock(m_mutex);
        while (!isCanceled() && ok && jobs.size() >= limit) {
            m_partEnded.wait(lock, [&] {
                if (isCanceled())
                    return true;
                for (const Job& j : jobs) {
                    if (j.finished)
                        return true;
                }
                return false;
            });
            for (auto it = jobs.begin(); it != jobs.end(); ++it) {
                if (it->finished) {
                    if (!it->result && ok)
                        logText("a part failed: no new parts start\n");
                    ok = it->result && ok;
                    it->future.wait();
                    jobs.erase(it);
                    break;
                }
            }
        }
    }
    for (Job& job : jobs) {
        job.future.wait();
        std::lock_guard<std::mutex> lock(m_mutex);
        ok = job.result && ok;
    }
    return ok && !isCanceled();
}

bool ActiveMultiHttp::transferOne(const FileInfo& file)
{
    auto part = std::make_unique<ActiveHttp>();
    part->setEventHandler([this](const std::string& url, std::uint64_t offset, std::uint64_t size,
                                 EventType type) { notify(url, offset, size, type); });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running.push_back(part.get());
        // A cancel that came before the part was listed still reaches it.
        if (isCanceled())
            part->cancel();
    }

    bool ok = false;
    if (file.reader)
        ok = part->send(file.reader, file.offset, file.size, file.url);
    else if (file.writer)
        ok = part->receive(file.url, file.size, file.writer, file.offset);
    if (!ok)
        m_networkError = part->hasNetworkError();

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
    m_partEnded.notify_all();
}

} // namespace Velkaro
