/*
 * Keeps time-limited presence publications per device and answers which other devices share a
 * network. Publish and search both reduce the request facts to a network tag through networkOf, so
 * two devices match only when their tags are equal and not empty. Expired entries are not removed;
 * search and toJson compare them against the clock and skip them. One mutex guards the map.
 */
#include "NearbyRegistry.h"

#include "State.h"

#include <algorithm>

namespace ParceloraService {

std::string NearbyRegistry::networkOf(const Json::Value& facts)
{
    if (!facts.isObject())
        return std::string();
    // A non-empty "bssid" wins over the IP, so two devices with the same bssid match even when
    // their addresses differ.
    if (facts["bssid"].isString() && !facts["bssid"].asString().empty())
        return "wifi:" + facts["bssid"].asString();
    if (!facts["device_ip"].isString())
        return std::string();
    const std::string ip = facts["device_ip"].asString();
    const size_t lastDot = ip.rfind('.');
    if (lastDot == std::string::npos || std::count(ip.begin(), ip.end(), '.') != 3)
        return std::string();
    return "ip:" + ip.substr(0, lastDot);
}

void NearbyRegistry::publish(const std::string& deviceId, const Json::Value& facts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] creates the entry on the first publish and overwrites it later, so publishing
    // again renews the expiry and can move the device to another network.
    Publication& p = m_published[deviceId];
    p.network = networkOf(facts);
    p.expiresMs = State::nowMs() + TimeoutSeconds * 1000LL;
}

std::vector<std::string> NearbyRegistry::search(const std::string& deviceId,
                                                const Json::Value& facts,
                                                const std::vector<std::string>& preferredIds) const
{
    // Computed before the lock, since it needs only the caller's facts. An empty tag returns
    // nothing, so publications without a network never match anyone.
    const std::string network = networkOf(facts);
    std::vector<std::string> found;
    if (network.empty())
        return found;
    const std::int64_t now = State::nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto visible = [&](const std::string& id) {
        auto it = m_published.find(id);
        return id != deviceId && it != m_published.end() && it->second.expiresMs > now &&
               it->second.network == network;
    };
    // Preferred ids come first, in the caller's order. The find check drops duplicates inside the
    // list and skips them again when the second pass walks the map in id order.
    for (const std::string& id : preferredIds) {
        if (visible(id) && std::find(found.begin(), found.end(), id) == found.end())
            found.push_back(id);
    }
    for (const auto& [id, publication] : m_published) {
        if (visible(id) && std::find(found.begin(), found.end(), id) == found.end())
            found.push_back(id);
    }
    return found;
}

bool NearbyRegistry::close(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_published.erase(deviceId) != 0;
}

void NearbyRegistry::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_published.clear();
}

Json::Value NearbyRegistry::toJson() const
{
    const std::int64_t now = State::nowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::objectValue);
    for (const auto& [id, p] : m_published) {
        // Expired entries stay in the map until they are published again, closed or cleared; they
        // are only hidden here.
        if (p.expiresMs <= now)
            continue;
        Json::Value v(Json::objectValue);
        v["network"] = p.network;
        v["expires_ms"] = Json::Int64(p.expiresMs);
        out[id] = v;
    }
    return out;
}

} // namespace ParceloraService
