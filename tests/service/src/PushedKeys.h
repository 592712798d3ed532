#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ParceloraService {

// Keys that devices pushed to other devices ("key/push"), with what came
// along, and the reply of the device they were pushed to; also which finished
// downloads were already reported to the sender.
class PushedKeys
{
public:
    struct Push
    {
        std::string key;
        std::string senderDeviceId;
        std::string targetDeviceId;
        std::string comment;
        // Base64 as the sender sent it.
        std::string thumbnail;
        std::int64_t sentMs = 0;
        // "", "accept" or "ignore".
        std::string reply;
    };

    // Records (or renews) the push of a key to a device.
    void add(Push push);
    // The push of the key to the device; nothing when it was not pushed there.
    std::optional<Push> find(const std::string& key, const std::string& targetDeviceId) const;
    // False when the key was not pushed to the device.
    bool setReply(const std::string& key, const std::string& targetDeviceId,
                  const std::string& reply);
    // Forgets every push of the key.
    void removeKey(const std::string& key);
    // True the first time a receiver is reported to have finished the key.
    bool markReceived(const std::string& key, const std::string& receiverDeviceId);

    void clear();
    // [{"key", "sender", "target", "comment", "thumbnail", "sent_ms", "reply"}]
    Json::Value toJson() const;

private:
    mutable std::mutex m_mutex;
    // By (key, target device).
    std::map<std::pair<std::string, std::string>, Push> m_pushes;
    // (key, receiving device) of finished downloads already reported.
    std::set<std::pair<std::string, std::string>> m_received;
};

} // namespace ParceloraService
