#pragma once

#include "TransferPolicy.h"
#include "TransferSession.h"

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ParceloraService {

class RelayStore;

// The keys the service issued and the transfers running on them, under one
// lock with one condition, since a held exchange waits for the peer, for the
// key's expiry and for the control endpoint alike.
class TransferStore
{
public:
    struct File
    {
        std::string name;
        std::uint64_t size = 0;
    };

    // What the key API answers about a key.
    struct KeyView
    {
        std::string number;
        std::string deviceId;
        std::string mode;
        std::int64_t createdMs = 0;
        std::int64_t expiresMs = 0;
        std::string thumbnailToken;
        std::vector<File> files;
    };

    enum class KeyResult
    {
        Ok,
        NotFound,
        NotOwner,
        NoFreeNumber
    };

    static constexpr std::int64_t DirectLifetimeMs = 600 * 1000;
    static constexpr std::int64_t UploadLifetimeMs = 24 * 3600 * 1000;
    // How long a held exchange waits for a peer that stopped talking
    // (divided by PARCELORA_TIME_DIVISOR).
    static constexpr std::int64_t PeerTimeoutMs = 600 * 1000;

    explicit TransferStore(RelayStore& relay);

    // Before the first exchange; loopback unless set.
    void setDirectAddress(TransferSession::DirectAddress address) { m_directAddress = address; }

    KeyResult createKey(const std::string& deviceId, const std::string& mode,
                        std::vector<File> files, Json::Value request, KeyView& out);
    KeyResult updateKey(const std::string& number, const std::string& deviceId,
                        const std::string& mode, std::vector<File> files, Json::Value request,
                        KeyView& out);
    // A key that has not expired.
    std::optional<KeyView> findKey(const std::string& number) const;

    bool putThumbnail(const std::string& token, std::string bytes);
    std::optional<std::string> thumbnail(const std::string& token) const;

    // One state exchange; may wait until the answer is decided. dropped is set
    // when the double is stopping and no answer is to be sent.
    TransferSession::Answer exchange(TransferSession::Role role, const std::string& deviceId,
                                     const std::string& key, bool directChannel,
                                     const TransferSession::Report& report, bool& dropped);

    // Expires the key now; false when it is unknown.
    bool expireKey(const std::string& number);
    // Expires every live key now; returns how many there were.
    int expireAll();
    // Changes the key's policy, or the default one when key is empty. The
    // resulting policy goes to result. False when the key is unknown (error
    // empty) or the changes are bad (error says why).
    bool setPolicy(const std::string& key, const Json::Value& changes, Json::Value& result,
                   std::string& error);
    // {"keys": {...}} as the control endpoint shows it.
    Json::Value toJson() const;

    void clear();
    // Something a held exchange may wait for changed outside the store.
    void wake();
    // Releases every held exchange without an answer.
    void shutdown();

    // Told when a receiver is answered "complete": the key, the sending device
    // and the receiving device. Runs under the store's lock, and again when
    // the receiver asks once more.
    using ReceiveCompleteHook =
        std::function<void(const std::string&, const std::string&, const std::string&)>;
    void setReceiveCompleteHook(ReceiveCompleteHook hook) { m_receiveComplete = std::move(hook); }

private:
    struct Key
    {
        KeyView view;
        Json::Value request;
        std::string thumbnail;
        bool hasThumbnail = false;
        std::optional<TransferPolicy> policy;
        std::shared_ptr<TransferSession> primary;
        std::shared_ptr<TransferSession> direct;
    };

    static std::int64_t lifetimeOf(const std::string& mode);
    std::string randomToken();
    void abandonSessions(Key& key);
    TransferSession::Context contextFor(const std::string& number, bool directChannel,
                                        const std::shared_ptr<TransferSession>& session) const;

    RelayStore& m_relay;
    std::int64_t m_peerTimeoutMs;
    TransferSession::DirectAddress m_directAddress = TransferSession::DirectAddress::Loopback;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shutdown = false;
    std::mt19937_64 m_random;
    TransferPolicy m_defaultPolicy;
    std::map<std::string, Key> m_keys;
    // Thumbnail token -> key number.
    std::map<std::string, std::string> m_thumbnails;
    ReceiveCompleteHook m_receiveComplete;
};

} // namespace ParceloraService
