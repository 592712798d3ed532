/*
 * Queues notifications per device and lets long polls block until one arrives. notify appends
 * under the mutex and wakes every waiter. wait blocks on the shared condition variable for the
 * current hold time and reports news, timeout or shutdown; it removes nothing. take then removes
 * and returns the device's whole queue. m_waiting counts the polls held per device for the control
 * view.
 */
#include "PushChannels.h"

#include <chrono>

namespace ParceloraService {

Json::Value PushChannels::toJson(const Notification& notification)
{
    Json::Value out(Json::objectValue);
    out["key"] = notification.key;
    out["action"] = notification.action;
    if (!notification.peerDeviceId.empty())
        out["peer_device_id"] = notification.peerDeviceId;
    return out;
}

void PushChannels::notify(const std::string& deviceId, Notification notification)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending[deviceId].push_back(std::move(notification));
    }
    // Notified after the lock is released, so woken pollers need not block on it again. notify_all
    // is used because pollers of every device share one condition variable.
    m_cond.notify_all();
}

Json::Value PushChannels::take(const std::string& deviceId)
{
    std::vector<Notification> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pending.find(deviceId);
        if (it != m_pending.end()) {
            // Moving the queue out and erasing it happens in one locked step, so each notification
            // is delivered by exactly one take. The JSON is built after the lock is released.
            taken = std::move(it->second);
            m_pending.erase(it);
        }
    }
    Json::Value out(Json::arrayValue);
    for (const Notification& n : taken)
        out.append(toJson(n));
    return out;
}

PushChannels::Wake PushChannels::wait(const std::string& deviceId, std::string& latestKey)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto hasNews = [&] {
        auto it = m_pending.find(deviceId);
        return m_shutdown || (it != m_pending.end() && !it->second.empty());
    };
    // Counted before blocking, so the control view shows the poll as held while it waits.
    ++m_waiting[deviceId];
    // The predicate is checked before waiting, so the poll returns at once if news already waits
    // or shutdown was called. With a hold of 0 and nothing waiting, it returns TimedOut at once.
    // woken is the predicate's value when the wait ends.
    const bool woken = m_cond.wait_for(lock, std::chrono::milliseconds(m_holdMs), hasNews);
    if (--m_waiting[deviceId] == 0)
        m_waiting.erase(deviceId);
    // Shutdown is checked before woken, so it wins even when news also waits.
    if (m_shutdown)
        return Wake::Shutdown;
    if (!woken)
        return Wake::TimedOut;
    latestKey.clear();
    // The entry exists here, because woken is true only with a non-empty queue. The loop keeps the
    // last "recv_key", so with two waiting it reports the newer key.
    for (const Notification& n : m_pending[deviceId]) {
        if (n.action == "recv_key")
            latestKey = n.key;
    }
    return Wake::Pending;
}

void PushChannels::setHoldMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdMs = ms;
}

int PushChannels::holdMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holdMs;
}

void PushChannels::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_cond.notify_all();
}

void PushChannels::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
    // Resets the hold time but leaves m_waiting and m_shutdown unchanged.
    m_holdMs = DefaultHoldMs;
}

Json::Value PushChannels::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::objectValue);
    out["hold_ms"] = m_holdMs;
    Json::Value pending(Json::objectValue);
    for (const auto& [deviceId, notifications] : m_pending) {
        Json::Value list(Json::arrayValue);
        for (const Notification& n : notifications)
            list.append(toJson(n));
        pending[deviceId] = list;
    }
    out["pending"] = pending;
    Json::Value waiting(Json::objectValue);
    for (const auto& [deviceId, count] : m_waiting)
        waiting[deviceId] = count;
    out["waiting"] = waiting;
    return out;
}

} // namespace ParceloraService
