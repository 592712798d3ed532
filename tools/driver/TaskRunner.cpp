#include "TaskRunner.h"

#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <atomic>

namespace {
std::atomic<bool> g_interrupted{false};

void onSignal(int)
{
    g_interrupted.store(true);
}
} // namespace

int TaskRunner::run(Velkaro::BaseTask& task, const EventHandler& extra)
{
    std::mutex mutex;
    std::condition_variable cond;
    int finishedCode = 0;

    task.listener = [&](int type, int code, const void* param) {
        if (extra)
            extra(type, code, param);
        if (type != Velkaro::BaseTask::TRANSFERRING)
            std::fprintf(stderr, "event %d %s\n", code, task.codeName(code));
        if (type == Velkaro::BaseTask::FINISHED) {
            std::lock_guard<std::mutex> lock(mutex);
            finishedCode = code;
            cond.notify_all();
        }
    };

    g_interrupted.store(false);
    auto oldInt = std::signal(SIGINT, onSignal);
    auto oldTerm = std::signal(SIGTERM, onSignal);
    task.start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Signals cannot notify a condition variable safely, so the wait
        // wakes up now and then to look at the flag.
        while (finishedCode == 0) {
            cond.wait_for(lock, std::chrono::milliseconds(100));
            if (g_interrupted.exchange(false)) {
                lock.unlock();
                task.cancel();
                lock.lock();
            }
        }
    }
    task.join();
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    return finishedCode;
}
