#include "PathProbe.h"

#include "AppDelays.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What the asking thread and the caller share. The answer goes to the caller
// once: within the wait, or through the event loop.
struct Exchange
{
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    bool result = false;
    bool handed = false;
};

} // namespace

void PathProbe::ask(Question question, QObject* context, Answer answer)
{
    auto exchange = std::make_shared<Exchange>();
    // The relay belongs to the asking thread, which may outlive the caller
    // and even the event loop: with no thread of its own it may be freed
    // there, and its signal reaches context only while context exists.
    std::shared_ptr<PathProbe> relay(new PathProbe);
    QObject::connect(
        relay.get(), &PathProbe::answered, context,
        [exchange, answer](bool result) {
            if (exchange->handed)
                return;
            exchange->handed = true;
            answer(result);
        },
        Qt::QueuedConnection);
    relay->moveToThread(nullptr);
    std::thread([question = std::move(question), exchange, relay] {
        const bool result = question();
        {
            std::lock_guard<std::mutex> lock(exchange->mutex);
            exchange->done = true;
            exchange->result = result;
        }
        exchange->cond.notify_all();
        emit relay->answered(result);
    }).detach();

    bool result = false;
    {
        std::unique_lock<std::mutex> lock(exchange->mutex);
        if (!exchange->cond.wait_for(lock, AppDelays::DriveAnswerWait,
                                     [&] { return exchange->done; }))
            return;
        result = exchange->result;
    }
    exchange->handed = true;
    answer(result);
}
