#include "PathProbe.h"

#include "AppDelays.h"

#include <condition_variable>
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
    bool handed = false;
};

} // namespace

void PathProbe::ask(Question question, QObject* context, Answer answer)
{
    askFor<bool>(std::move(question), context, std::move(answer));
}

std::optional<bool> PathProbe::answerNow(Question question)
{
    std::optional<bool> answer;
    // Gone on return: a late answer finds nobody to take it.
    QObject waiter;
    ask(std::move(question), &waiter, [&answer](bool result) { answer = result; });
    return answer;
}

void PathProbe::run(std::function<void()> work, QObject* context, std::function<void()> done)
{
    auto exchange = std::make_shared<Exchange>();
    // The relay belongs to the asking thread, which may outlive the caller
    // and even the event loop: with no thread of its own it may be freed
    // there, and its signal reaches context only while context exists.
    std::shared_ptr<PathProbe> relay(new PathProbe);
    QObject::connect(
        relay.get(), &PathProbe::answered, context,
        [exchange, done] {
            if (exchange->handed)
                return;
            exchange->handed = true;
            done();
        },
        Qt::QueuedConnection);
    relay->moveToThread(nullptr);
    std::thread([work = std::move(work), exchange, relay] {
        work();
        {
            std::lock_guard<std::mutex> lock(exchange->mutex);
            exchange->done = true;
        }
        exchange->cond.notify_all();
        emit relay->answered();
    }).detach();

    {
        std::unique_lock<std::mutex> lock(exchange->mutex);
        if (!exchange->cond.wait_for(lock, AppDelays::DriveAnswerWait,
                                     [&] { return exchange->done; }))
            return;
    }
    exchange->handed = true;
    done();
}
