/*
 * Holds the accounts, devices and tokens behind a single mutex, so each public call is atomic.
 * Ids, passwords and tokens are random lowercase hex strings drawn from one 64-bit generator, and
 * each new id is redrawn until it is unused. A token expires by having its expiry time moved to
 * now rather than being removed, so it still shows in toJson, marked as expired.
 */
#include "State.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace ParceloraService {

// Seeded from the system's random device, so ids and tokens differ from run to run.
State::State() : m_random(std::random_device{}()) {}

std::int64_t State::timeDivisor()
{
    const char* text = std::getenv("PARCELORA_TIME_DIVISOR");
    if (!text || !*text)
        return 1;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    // The whole text must be a number of at least 1. For example, "4" gives 4, while "0", "-2" and
    // "3x" each give 1.
    return (*end == '\0' && value >= 1) ? value : 1;
}

std::int64_t State::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string State::randomHex(size_t digits)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digits);
    while (out.size() < digits) {
        // Each 64-bit draw yields up to 16 hex digits, low nibble first, so 40 digits take three
        // draws (16 + 16 + 8).
        std::uint64_t v = m_random();
        for (int i = 0; i < 16 && out.size() < digits; ++i, v >>= 4)
            out.push_back(hex[v & 0xF]);
    }
    return out;
}

State::Device State::registerDevice(const Json::Value& profile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Device d;
    // Drawing is repeated until the id is unused, so an existing device is never overwritten.
    do {
        d.id = randomHex(16);
    } while (m_devices.count(d.id) != 0);
    d.password = randomHex(24);
    d.profile = profile;
    m_devices[d.id] = d;
    return d;
}

void State::putDevice(const std::string& id, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // When the id already exists, its stored profile is kept. A new entry starts with an empty
    // object profile.
    Device& d = m_devices[id];
    d.id = id;
    d.password = password;
}

bool State::deviceMatches(const std::string& id, const std::string& password) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(id);
    return it != m_devices.end() && it->second.password == password;
}

bool State::updateProfile(const std::string& deviceId, const Json::Value& profile)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceId);
    if (it == m_devices.end())
        return false;
    it->second.profile = profile;
    return true;
}

void State::putUser(const std::string& id, const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_users[id] = password;
}

bool State::userMatches(const std::string& id, const std::string& password) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_users.find(id);
    return it != m_users.end() && it->second == password;
}

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

State::NewUser State::createUser(const std::string& id, const std::string& password,
                                 const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The exact id is checked first, so a repeat of the same id reports IdTaken and not
    // EmailTaken.
    if (m_users.count(id) != 0)
        return NewUser::IdTaken;
    if (id.find('@') != std::string::npos) {
        const std::string mailbox = lowerCase(id);
        for (const auto& [existing, unused] : m_users) {
            if (lowerCase(existing) == mailbox)
                return NewUser::EmailTaken;
        }
    }
    m_users[id] = password;
    // An empty name stores nothing, so toJson then leaves out user_name.
    if (!name.empty())
        m_userNames[id] = name;
    return NewUser::Created;
}

bool State::updateUser(const std::string& id, const std::string& password, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_users.find(id);
    if (it == m_users.end())
        return false;
    if (!password.empty())
        it->second = password;
    if (!name.empty())
        m_userNames[id] = name;
    return true;
}

bool State::removeUser(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_users.erase(id) == 0)
        return false;
    m_userNames.erase(id);
    // Every token of the removed user is erased, so none of them can still authenticate.
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it->second.userId == id)
            it = m_tokens.erase(it);
        else
            ++it;
    }
    return true;
}

State::Token State::issueToken(const std::string& deviceId, const std::string& userId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Token t;
    do {
        t.value = randomHex(40);
    } while (m_tokens.count(t.value) != 0);
    t.deviceId = deviceId;
    t.userId = userId;
    t.expiresMs = nowMs() + TokenLifetimeMs;
    m_tokens[t.value] = t;
    return t;
}

std::optional<State::Token> State::validToken(const std::string& value) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tokens.find(value);
    // A token whose expiry equals the current millisecond already counts as expired.
    if (it == m_tokens.end() || it->second.expiresMs <= nowMs())
        return std::nullopt;
    return it->second;
}

bool State::revokeToken(const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tokens.erase(value) != 0;
}

int State::expireAllTokens()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::int64_t now = nowMs();
    int count = 0;
    for (auto& [value, token] : m_tokens) {
        // Tokens that have already expired keep their earlier expiry time and are not counted.
        if (token.expiresMs > now) {
            token.expiresMs = now;
            ++count;
        }
    }
    return count;
}

bool State::expireToken(const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tokens.find(value);
    if (it == m_tokens.end())
        return false;
    // Taking the minimum keeps an earlier expiry, so expiring a token twice does not move its time
    // later.
    it->second.expiresMs = std::min(it->second.expiresMs, nowMs());
    return true;
}

// The random generator keeps its state across a clear.
void State::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.clear();
    m_users.clear();
    m_userNames.clear();
    m_tokens.clear();
}

Json::Value State::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::int64_t now = nowMs();
    Json::Value out(Json::objectValue);
    Json::Value devices(Json::objectValue);
    for (const auto& [id, d] : m_devices) {
        Json::Value v(Json::objectValue);
        v["password"] = d.password;
        v["profile"] = d.profile;
        devices[id] = v;
    }
    Json::Value users(Json::objectValue);
    for (const auto& [id, password] : m_users) {
        Json::Value v(Json::objectValue);
        v["password"] = password;
        auto name = m_userNames.find(id);
        if (name != m_userNames.end())
            v["user_name"] = name->second;
        users[id] = v;
    }
    Json::Value tokens(Json::objectValue);
    for (const auto& [value, t] : m_tokens) {
        Json::Value v(Json::objectValue);
        v["device_id"] = t.deviceId;
        // A device token, whose user id is empty, is written with a null user_id.
        v["user_id"] = t.userId.empty() ? Json::Value() : Json::Value(t.userId);
        v["expires_ms"] = Json::Int64(t.expiresMs);
        // The expired flag is computed against the single "now" read at the start of the call.
        v["expired"] = t.expiresMs <= now;
        tokens[value] = v;
    }
    out["devices"] = devices;
    out["users"] = users;
    out["tokens"] = tokens;
    return out;
}

} // namespace ParceloraService
