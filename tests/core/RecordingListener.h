/*
 * Records each event a task reports, together with the thread it arrived on, under a mutex, and
 * wakes any waiter. A test passes hook() as the task's listener and may set onEvent to react
 * first. It then calls waitFinished and afterwards reads entries() or codes().
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Collects a task's events as they arrive on its event thread and lets a test
// wait for FINISHED.
class RecordingListener
{
public:
    struct Entry
    {
        int type;
        int code;
        const void* param;
        std::thread::id thread;
    };

    std::function<void(int, int, const void*)> hook()
    {
        // The function captures this, so the listener must outlive every call the task makes
        // through it.
        return [this](int type, int code, const void* param) {
            if (onEvent)
                onEvent(type, code, param);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_entries.push_back({type, code, param, std::this_thread::get_id()});
            m_cond.notify_all();
        };
    }

    bool waitFinished(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait ends when the last entry has type 1; it returns false if the timeout passes
        // first.
        return m_cond.wait_for(lock, timeout, [this] {
            return !m_entries.empty() && m_entries.back().type == 1;
        });
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so callers can read it without holding the lock while events may still
        // arrive.
        return m_entries;
    }

    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const auto& e : entries())
            out.push_back(e.code);
        return out;
    }

    // Called on the event thread before the event is recorded.
    std::function<void(int, int, const void*)> onEvent;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Entry> m_entries;
};
