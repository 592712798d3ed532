#pragma once

#include <json/value.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ParceloraService {

// One notification channel per device on the push server. Whatever the
// service has to tell a device (a key pushed to it, a peer that finished
// receiving one of its keys) waits here until the device fetches it ("get");
// a device's long poll ("sub") returns as soon as something waits for it.
class PushChannels
{
public:
    struct Notification
    {
        std::string key;
        // "recv_key", "upload", "download", "peer_recv_completed", ...
        std::string action;
        // Only for "peer_recv_completed"; left out of the answer when empty.
        std::string peerDeviceId;
    };

    enum class Wake
    {
        // Something waits for the device.
        Pending,
        // The hold time passed first.
        TimedOut,
        // The service is ending.
        Shutdown
    };

    // How long a poll is held without news. Below the client's own time limit
    // (at least 60 s), so a quiet poll ends with the push server's 504.
    static constexpr int DefaultHoldMs = 55000;

    void notify(const std::string& deviceId, Notification notification);
    // The device's waiting notifications, oldest first, as the "get" answer;
    // they are delivered and leave the channel.
    Json::Value take(const std::string& deviceId);
    // Holds until something waits for the device or the hold time passes.
    // latestKey gets the key of the newest waiting "recv_key" (empty for
    // none).
    Wake wait(const std::string& deviceId, std::string& latestKey);

    void setHoldMs(int ms);
    int holdMs() const;

    // Releases every held poll; later polls return at once.
    void shutdown();
    // Empties every channel and restores the hold time.
    void clear();
    // {"hold_ms": n, "pending": {"<device_id>": [{"key", "action", ...}]},
    //  "waiting": {"<device_id>": polls held now}}
    Json::Value toJson() const;

    static Json::Value toJson(const Notification& notification);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::map<std::string, std::vector<Notification>> m_pending;
    // A poll counts once it is held, so a test can tell that a poll already
    // reached the server (and took its scripted step) before it cancels the
    // poller.
    std::map<std::string, int> m_waiting;
    int m_holdMs = DefaultHoldMs;
    bool m_shutdown = false;
};

} // namespace ParceloraService
