/*
 * Blocks until a started task reports FINISHED, collecting its outcome in a listener that may run
 * on another thread; a mutex guards the outcome between the listener and the waiting thread. A
 * SIGINT or SIGTERM during the run only sets an atomic flag, which the wait loop polls and turns
 * into task.cancel().
 */
#include "TaskRunner.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace {
std::atomic<bool> g_interrupted{false};

void onSignal(int)
{
    g_interrupted.store(true);
}
} // namespace

TaskOutcome TaskRunner::run(Velkaro::BaseTask& task, bool verbose, const EventHandler& extra)
{
    std::mutex mutex;
    std::condition_variable cond;
    TaskOutcome outcome;

    // This replaces any listener set before; extra and the verbose line run outside the lock.
    task.listener = [&](int type, int code, const void* param) {
        if (extra)
            extra(type, code, param);
        if (verbose && type != Velkaro::BaseTask::TRANSFERRING)
            std::fprintf(stderr, "event %d %s\n", code, task.codeName(code));
        std::lock_guard<std::mutex> lock(mutex);
        if (type == Velkaro::BaseTask::ERROR && outcome.firstError == 0)
            outcome.firstError = code;
        if (type == Velkaro::BaseTask::FINISHED) {
            outcome.finished = code;
            cond.notify_all();
        }
    };

    // Cleared first, so a signal caught during an earlier run does not cancel this one.
    g_interrupted.store(false);
    auto oldInt = std::signal(SIGINT, onSignal);
    auto oldTerm = std::signal(SIGTERM, onSignal);
    task.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Signals cannot notify a condition variable safely, so the wait
        // wakes up now and then to look at the flag.
        while (outcome.finished == 0) {
            cond.wait_for(lock, std::chrono::milliseconds(100));
            if (g_interrupted.exchange(false)) {
                outcome.interrupted = true;
                // The lock is released during cancel so the listener can still record events while
                // cancel runs.
                lock.unlock();
                task.cancel();
                lock.lock();
            }
        }
    }
    // The handlers are restored only after join, so a signal that arrives while the task winds
    // down still only sets the flag.
    task.join();
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    return outcome;
}
