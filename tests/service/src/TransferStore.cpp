/*
 * Keeps the issued transfer keys (six-digit numbers) with their files, request, thumbnail and
 * optional own policy, plus up to two sessions per key, one for the primary channel and one for
 * the direct channel, all guarded by one mutex and one condition variable. createKey and updateKey
 * set the expiry from the mode, and thumbnails are reached through a random token mapped back to
 * the key number. exchange creates a channel's session on first use, begins the report, then calls
 * step with a fresh context until the session answers or shutdown is set, waiting on the condition
 * between tries. Every change notifies the condition so held exchanges look again. Expiry is only
 * a timestamp: an expired key stays in the map until createKey reuses its number or clear runs.
 */
#include "TransferStore.h"

#include "RelayStore.h"
#include "State.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace ParceloraService {

namespace {

// Longest a held exchange sleeps without a notification, so that changes driven only by time, such
// as key expiry or the peer timeout, are still noticed within half a second.
constexpr std::chrono::milliseconds HeldRecheck{500};

} // namespace

// The peer timeout is divided by State::timeDivisor and clamped to at least 1 ms. For example, a
// divisor of 1000 gives 600000 / 1000 = 600 ms, and a divisor above 600000 would give 0, which
// becomes 1. The random engine is seeded once here and shared by key numbers and tokens.
TransferStore::TransferStore(RelayStore& relay)
    : m_relay(relay),
      m_peerTimeoutMs(std::max<std::int64_t>(1, PeerTimeoutMs / State::timeDivisor())),
      m_random(std::random_device{}())
{
}

std::int64_t TransferStore::lifetimeOf(const std::string& mode)
{
    // Every mode other than "upload", unknown ones included, gets the 600-second direct lifetime.
    return mode == "upload" ? UploadLifetimeMs : DirectLifetimeMs;
}

std::string TransferStore::randomToken()
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Each 64-bit draw yields 16 hex characters, starting from its lowest nibble, so exactly two
    // draws fill the 32 characters.
    while (out.size() < 32) {
        std::uint64_t v = m_random();
        for (int i = 0; i < 16; ++i, v >>= 4)
            out.push_back(hex[v & 0xF]);
    }
    return out;
}

void TransferStore::abandonSessions(Key& key)
{
    // A live session is abandoned before the slot is reset, so an exchange still holding its own
    // shared_ptr sees it abandoned rather than silently orphaned.
    for (auto* session : {&key.primary, &key.direct}) {
        if (*session)
            (*session)->abandon();
        session->reset();
    }
}

TransferStore::KeyResult TransferStore::createKey(const std::string& deviceId,
                                                  const std::string& mode, std::vector<File> files,
                                                  Json::Value request, KeyView& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = State::nowMs();
    // Draws 0..999999; "%06d" zero-pads to six characters, which with the terminator fit text[8].
    // For example, 42 becomes "000042".
    std::uniform_int_distribution<int> digits(0, 999999);
    std::string number;
    // A number is free when it is absent or its key has expired; after 100001 draws with none free
    // the call gives up.
    for (int tries = 0;; ++tries) {
        if (tries > 100000)
            return KeyResult::NoFreeNumber;
        char text[8];
        std::snprintf(text, sizeof(text), "%06d", digits(m_random));
        auto it = m_keys.find(text);
        if (it == m_keys.end() || it->second.view.expiresMs <= now) {
            number = text;
            break;
        }
    }
    auto old = m_keys.find(number);
    // Reusing an expired key's number first abandons its sessions and drops its thumbnail token,
    // so the old token stops resolving and every token in m_thumbnails keeps naming a key in
    // m_keys.
    if (old != m_keys.end()) {
        abandonSessions(old->second);
        m_thumbnails.erase(old->second.view.thumbnailToken);
        m_keys.erase(old);
    }
    Key key;
    key.view.number = number;
    key.view.deviceId = deviceId;
    key.view.mode = mode;
    key.view.createdMs = now;
    key.view.expiresMs = now + lifetimeOf(mode);
    key.view.thumbnailToken = randomToken();
    key.view.files = std::move(files);
    key.request = std::move(request);
    m_thumbnails[key.view.thumbnailToken] = number;
    // out is copied before key is moved into the map.
    out = key.view;
    m_keys.emplace(number, std::move(key));
    m_changed.notify_all();
    return KeyResult::Ok;
}

// An expired key counts as NotFound, and only the creating device may change a key. Its sessions
// are abandoned so the next exchange starts new ones with the new file list, and the lifetime
// restarts from now. The thumbnail, its token and any own policy are kept.
TransferStore::KeyResult TransferStore::updateKey(const std::string& number,
                                                  const std::string& deviceId,
                                                  const std::string& mode, std::vector<File> files,
                                                  Json::Value request, KeyView& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = State::nowMs();
    auto it = m_keys.find(number);
    if (it == m_keys.end() || it->second.view.expiresMs <= now)
        return KeyResult::NotFound;
    Key& key = it->second;
    if (key.view.deviceId != deviceId)
        return KeyResult::NotOwner;
    abandonSessions(key);
    key.view.mode = mode;
    key.view.files = std::move(files);
    key.view.createdMs = now;
    key.view.expiresMs = now + lifetimeOf(mode);
    key.request = std::move(request);
    out = key.view;
    m_changed.notify_all();
    return KeyResult::Ok;
}

std::optional<TransferStore::KeyView> TransferStore::findKey(const std::string& number) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_keys.find(number);
    if (it == m_keys.end() || it->second.view.expiresMs <= State::nowMs())
        return std::nullopt;
    return it->second.view;
}

// No expiry check, so a thumbnail can still be stored for an expired key that remains in the map.
// at() relies on each token naming a stored key.
bool TransferStore::putThumbnail(const std::string& token, std::string bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto t = m_thumbnails.find(token);
    if (t == m_thumbnails.end())
        return false;
    Key& key = m_keys.at(t->second);
    key.thumbnail = std::move(bytes);
    key.hasThumbnail = true;
    return true;
}

std::optional<std::string> TransferStore::thumbnail(const std::string& token) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto t = m_thumbnails.find(token);
    if (t == m_thumbnails.end())
        return std::nullopt;
    const Key& key = m_keys.at(t->second);
    // hasThumbnail separates "never uploaded" (empty optional) from an uploaded empty thumbnail,
    // which is returned as an empty string.
    if (!key.hasThumbnail)
        return std::nullopt;
    return key.thumbnail;
}

// Takes no lock, so callers must hold m_mutex. keyExpired starts true, so a key that is gone, or
// whose slot no longer holds this session (after updateKey, number reuse or clear), reads as
// expired to the session.
TransferSession::Context
TransferStore::contextFor(const std::string& number, bool directChannel,
                          const std::shared_ptr<TransferSession>& session) const
{
    TransferSession::Context context;
    context.nowMs = State::nowMs();
    context.peerTimeoutMs = m_peerTimeoutMs;
    context.directAddress = m_directAddress;
    context.policy = m_defaultPolicy;
    context.keyExpired = true;
    auto it = m_keys.find(number);
    if (it == m_keys.end())
        return context;
    const Key& key = it->second;
    if ((directChannel ? key.direct : key.primary) != session)
        return context;
    context.keyExpired = key.view.expiresMs <= context.nowMs;
    if (key.policy)
        context.policy = *key.policy;
    context.ownerDeviceId = key.view.deviceId;
    // Relay is offered only on the primary channel of a "direct" key. primarySealed lets the
    // direct channel see the primary session's sealed state.
    context.relayAllowed = !directChannel && key.view.mode == "direct";
    context.primarySealed = directChannel && key.primary && key.primary->sealed();
    return context;
}

TransferSession::Answer TransferStore::exchange(TransferSession::Role role,
                                                const std::string& deviceId,
                                                const std::string& number, bool directChannel,
                                                const TransferSession::Report& report,
                                                bool& dropped)
{
    using Role = TransferSession::Role;
    dropped = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_keys.find(number);
    // Unknown keys answer with the default policy, since there is no key policy to use.
    if (number.empty() || it == m_keys.end())
        return TransferSession::shared(
            TransferSession::plainAnswer("wrong_key", m_defaultPolicy, false));
    Key& key = it->second;
    const TransferPolicy& policy = key.policy ? *key.policy : m_defaultPolicy;
    // Only the device that created the key sends on it.
    if (role == Role::Sender && key.view.deviceId != deviceId)
        return TransferSession::shared(TransferSession::plainAnswer("wrong_key", policy, false));

    // A reference, so the session created below is stored in the key itself.
    std::shared_ptr<TransferSession>& slot = directChannel ? key.direct : key.primary;
    if (!slot) {
        // The primary channel of any non-direct mode (such as "upload") gets a Store session; the
        // direct channel, or a direct-mode primary, gets a Paired one.
        TransferSession::Kind kind = !directChannel && key.view.mode != "direct"
                                         ? TransferSession::Kind::Store
                                         : TransferSession::Kind::Paired;
        std::vector<TransferSession::File> files;
        for (const File& f : key.view.files)
            files.push_back(TransferSession::File{f.name, f.size, 0});
        slot = std::make_shared<TransferSession>(kind, directChannel, randomToken(),
                                                 std::move(files), m_relay);
    }
    std::shared_ptr<TransferSession> session = slot;
    // After expiry, only a receiver the session already knows may continue. Senders are not
    // stopped here; they see keyExpired through the context.
    if (role == Role::Receiver && key.view.expiresMs <= State::nowMs() &&
        !session->hasReceiver(deviceId))
        return TransferSession::shared(TransferSession::plainAnswer("wrong_key", policy, false));

    Json::Value refusal;
    std::uint64_t ticket =
        session->begin(role, deviceId, report, contextFor(number, directChannel, session), refusal);
    // A ticket of 0 means begin refused and filled refusal.
    if (ticket == 0)
        return TransferSession::shared(std::move(refusal));
    m_changed.notify_all();
    // The key's entry may change while the exchange is held.
    const std::string senderDeviceId = key.view.deviceId;
    for (;;) {
        // The context is rebuilt on every step because time passes and the slot may change while
        // the lock is released in wait_for.
        auto answer =
            session->step(role, deviceId, ticket, contextFor(number, directChannel, session));
        if (answer) {
            m_changed.notify_all();
            if (role == Role::Receiver && m_receiveComplete && answer->value["state"] == "complete")
                m_receiveComplete(number, senderDeviceId, deviceId);
            return answer;
        }
        // Checked only after step gives no answer, so an answer already decided is still returned
        // during shutdown.
        if (m_shutdown) {
            dropped = true;
            return nullptr;
        }
        // Releases the lock while waiting. A notify, the 500 ms timeout or a spurious wakeup all
        // just rerun step.
        m_changed.wait_for(lock, HeldRecheck);
    }
}

bool TransferStore::expireKey(const std::string& number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_keys.find(number);
    if (it == m_keys.end())
        return false;
    // min keeps an expiry that is already past, and the call still returns true for a key that had
    // already expired.
    it->second.view.expiresMs = std::min(it->second.view.expiresMs, State::nowMs());
    m_changed.notify_all();
    return true;
}

int TransferStore::expireAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = State::nowMs();
    int count = 0;
    for (auto& [number, key] : m_keys) {
        // Only keys still live are counted; already expired ones keep their earlier expiry.
        if (key.view.expiresMs > now) {
            key.view.expiresMs = now;
            ++count;
        }
    }
    m_changed.notify_all();
    return count;
}

bool TransferStore::setPolicy(const std::string& number, const Json::Value& changes,
                              Json::Value& result, std::string& error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    TransferPolicy* target = &m_defaultPolicy;
    TransferPolicy fresh;
    // For a key, changes go to a copy of its own policy, or of the default if it has none, and the
    // copy is stored only when apply succeeds. Once a key has its own policy, later default
    // changes no longer reach it.
    if (!number.empty()) {
        auto it = m_keys.find(number);
        if (it == m_keys.end())
            return false;
        fresh = it->second.policy ? *it->second.policy : m_defaultPolicy;
        if (!fresh.apply(changes, error))
            return false;
        it->second.policy = fresh;
        target = &*it->second.policy;
    } else if (!m_defaultPolicy.apply(changes, error)) {
        return false;
    }
    result = target->toJson();
    m_changed.notify_all();
    return true;
}

// Expired keys are listed too, flagged "expired". The policy shown is the effective one, and only
// the thumbnail's size is reported.
Json::Value TransferStore::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = State::nowMs();
    Json::Value keys(Json::objectValue);
    for (const auto& [number, key] : m_keys) {
        Json::Value k(Json::objectValue);
        k["device_id"] = key.view.deviceId;
        k["mode"] = key.view.mode;
        k["created_ms"] = Json::Int64(key.view.createdMs);
        k["expires_ms"] = Json::Int64(key.view.expiresMs);
        k["expired"] = key.view.expiresMs <= now;
        Json::Value files(Json::arrayValue);
        for (const File& f : key.view.files) {
            Json::Value v(Json::objectValue);
            v["name"] = f.name;
            v["size"] = Json::UInt64(f.size);
            files.append(v);
        }
        k["files"] = files;
        k["request"] = key.request;
        k["thumbnail_bytes"] = Json::UInt64(key.thumbnail.size());
        k["policy"] = (key.policy ? *key.policy : m_defaultPolicy).toJson();
        Json::Value channels(Json::objectValue);
        if (key.primary)
            channels["primary"] = key.primary->toJson();
        if (key.direct)
            channels["direct"] = key.direct->toJson();
        k["channels"] = channels;
        keys[number] = k;
    }
    Json::Value out(Json::objectValue);
    out["keys"] = keys;
    out["default_policy"] = m_defaultPolicy.toJson();
    return out;
}

// Resets keys, tokens, the default policy and the relay store. m_shutdown, the direct address and
// the hook are left as they are.
void TransferStore::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [number, key] : m_keys)
        abandonSessions(key);
    m_keys.clear();
    m_thumbnails.clear();
    m_defaultPolicy = TransferPolicy();
    m_relay.clear();
    m_changed.notify_all();
}

void TransferStore::wake()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

void TransferStore::shutdown()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock, so a waiter that wakes sees it. Nothing here sets it back.
    m_shutdown = true;
    m_changed.notify_all();
}

} // namespace ParceloraService
