#pragma once

#include "velkaro/transport/MultiTransfer.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Velkaro {

class ActiveHttp;

// Moves the queued files actively, at most the parallel count at a time, in
// queue order. A failed part stops new parts from starting; the running ones
// finish.
class ActiveMultiHttp : public MultiTransfer
{
public:
    ActiveMultiHttp();
    // Parts still running are stopped after their file.
    ~ActiveMultiHttp() override;

    void begin(unsigned int parallelNumber) override;
    bool transferAll(unsigned int parallelNumber) override;
    void halt() override;
    // One file with a part of its own.
    bool transferOne(const FileInfo& file);

    void cancel() override;
    void setSpeedLimit(std::uint64_t bytesPerSecond) override;
    bool hasNetworkError() const override { return m_networkError; }

private:
    // A part whose events go through this transport, listed for cancel.
    std::unique_ptr<ActiveHttp> makePart();
    bool transferWith(ActiveHttp& part, const FileInfo& file);
    // count parts, each taking file after file from the queue.
    void startParts(std::size_t count);
    void work(ActiveHttp& part);
    // Waits for the parts to run out of files; whether every file moved.
    bool joinParts();

    std::atomic<bool> m_networkError{false};
    std::mutex m_mutex;
    std::list<ActiveHttp*> m_running;
    bool m_ok = true;
    bool m_begun = false;
    std::vector<std::unique_ptr<ActiveHttp>> m_parts;
    std::vector<std::thread> m_workers;
};

} // namespace Velkaro
