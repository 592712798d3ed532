#pragma once

#include "velkaro/transport/MultiTransfer.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

namespace Velkaro {

class ActiveHttp;

// Moves the queued files actively, one job per file, at most the parallel
// count at a time. A failed part stops new parts from starting.
class ActiveMultiHttp : public MultiTransfer
{
public:
    bool transferAll(unsigned int parallelNumber) override;
    bool transferOne(const FileInfo& file);

    void cancel() override;
    bool hasNetworkError() const override { return m_networkError; }

private:
    std::atomic<bool> m_networkError{false};
    std::mutex m_mutex;
    std::list<ActiveHttp*> m_running;
    // Wakes transferAll when a part ends or the transport is canceled.
    std::condition_variable m_partEnded;
};

} // namespace Velkaro
