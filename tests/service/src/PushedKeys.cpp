/*
 * Records key pushes by (key, target), so each target holds at most one push per key and a repeat
 * overwrites it. find returns a copy, setReply edits the stored push in place, and removeKey drops
 * every target of a key. m_received is kept apart from the pushes, so removeKey leaves the set of
 * reported downloads as it is and only clear resets it.
 */
#include "PushedKeys.h"

namespace ParceloraService {

void PushedKeys::add(Push push)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // key and target are read before the move. Adding again replaces the old push together with
    // its reply, which then becomes whatever the new push carries.
    auto id = std::make_pair(push.key, push.targetDeviceId);
    m_pushes[id] = std::move(push);
}

std::optional<PushedKeys::Push> PushedKeys::find(const std::string& key,
                                                 const std::string& targetDeviceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pushes.find(std::make_pair(key, targetDeviceId));
    if (it == m_pushes.end())
        return std::nullopt;
    // Copied out under the lock, so the caller's value does not change with later edits.
    return it->second;
}

bool PushedKeys::setReply(const std::string& key, const std::string& targetDeviceId,
                          const std::string& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pushes.find(std::make_pair(key, targetDeviceId));
    if (it == m_pushes.end())
        return false;
    it->second.reply = reply;
    return true;
}

void PushedKeys::removeKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Scans every entry; erase returns the next iterator, so removing entries does not break the
    // loop.
    for (auto it = m_pushes.begin(); it != m_pushes.end();) {
        if (it->first.first == key)
            it = m_pushes.erase(it);
        else
            ++it;
    }
}

bool PushedKeys::markReceived(const std::string& key, const std::string& receiverDeviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // insert's second member is false for a pair already present, so only the first report of a
    // receiver finishing a key returns true.
    return m_received.insert(std::make_pair(key, receiverDeviceId)).second;
}

void PushedKeys::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pushes.clear();
    m_received.clear();
}

Json::Value PushedKeys::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::arrayValue);
    // Output follows the map order: by key, then by target id.
    for (const auto& [id, p] : m_pushes) {
        Json::Value v(Json::objectValue);
        v["key"] = p.key;
        v["sender"] = p.senderDeviceId;
        v["target"] = p.targetDeviceId;
        v["comment"] = p.comment;
        v["thumbnail"] = p.thumbnail;
        v["sent_ms"] = Json::Int64(p.sentMs);
        v["reply"] = p.reply;
        out.append(v);
    }
    return out;
}

} // namespace ParceloraService
