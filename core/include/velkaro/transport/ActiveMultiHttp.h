#pragma once

#include "velkaro/transport/MultiTransfer.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace Velkaro {

class ActiveHttp;

// Moves the queued files actively, at most the parallel count at a time, in
// queue order. A failed part stops new parts from starting; the running ones
// finish.
class ActiveMultiHttp : public MultiTransfer
{
public:
    bool transferAll(unsigned int parallelNumber) override;
    // One file with a part of its own.
    bool transferOne(const FileInfo& file);

    void cancel() override;
    bool hasNetworkError() const override { return m_networkError; }

private:
    // A part whose events go through this transport, listed for cancel.
    std::unique_ptr<ActiveHttp> makePart();
    bool transferWith(ActiveHttp& part, const FileInfo& file);

    std::atomic<bool> m_networkError{false};
    std::mutex m_mutex;
    std::list<ActiveHttp*> m_running;
};

} // namespace Velkaro
