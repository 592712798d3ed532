/*
 * Keeps the link-sharing state in three maps under one mutex: links by upper-cased key, users by
 * uid, and access tokens by token text. Each public method shown locks m_mutex for its whole run,
 * and randomText, knownAuthorization and issueAccess are called only with it held. A link's authz
 * key ties the state together: a user is registered against one, and refresh and listing require
 * that same one. Files are fetched by the link's separate random token. Expiry works by comparing
 * stored millisecond deadlines with State::nowMs().
 */
#include "LinkSharingStore.h"

#include "State.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ParceloraService {

namespace {

constexpr const char* Hex = "0123456789abcdef";
// Link keys: letters and digits, so that a key typed in lower case differs
// on the wire from the one the partner knows.
constexpr const char* KeyAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::string upper(std::string text)
{
    // The cast to unsigned char keeps bytes above 127 from reaching std::toupper as negative
    // values.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

LinkSharingStore::LinkSharingStore() : m_random(std::random_device{}()) {}

std::string LinkSharingStore::randomText(const char* alphabet, std::size_t length)
{
    // Each character is drawn uniformly from the alphabet with the shared engine m_random, which
    // is why callers hold the lock.
    const std::size_t size = std::strlen(alphabet);
    std::uniform_int_distribution<std::size_t> pick(0, size - 1);
    std::string out;
    out.reserve(length);
    while (out.size() < length)
        out.push_back(alphabet[pick(m_random)]);
    return out;
}

bool LinkSharingStore::knownAuthorization(const std::string& authzKey) const
{
    // A linear scan over all links. An empty authz key never counts as known, so an empty
    // Authorization can never register, refresh or list.
    return !authzKey.empty() && std::any_of(m_links.begin(), m_links.end(), [&](const auto& entry) {
        return entry.second.authzKey == authzKey;
    });
}

bool LinkSharingStore::createLink(Link& link)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Random keys are drawn until one is unused. A key the caller gives is upper-cased instead and
    // must be free.
    if (link.key.empty()) {
        do {
            link.key = randomText(KeyAlphabet, 8);
        } while (m_links.count(link.key) != 0);
    }
    link.key = upper(link.key);
    // A given key or authz key that is already in use fails the whole call, and nothing is stored.
    if (m_links.count(link.key) != 0 || knownAuthorization(link.authzKey))
        return false;
    if (link.authzKey.empty()) {
        do {
            link.authzKey = randomText(Hex, 32);
        } while (knownAuthorization(link.authzKey));
    }
    if (link.deviceId.empty())
        link.deviceId = randomText(Hex, 16);
    // The download token is always generated, even when the key and authz key were given.
    link.token = randomText(Hex, 32);
    // link already holds every generated value when it is stored, so the caller sees the same key,
    // authz key, device id and token.
    m_links[link.key] = link;
    return true;
}

std::optional<LinkSharingStore::Link> LinkSharingStore::findKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Lookup ignores case: "abcd2345" finds the link stored as "ABCD2345".
    auto it = m_links.find(upper(key));
    if (it == m_links.end())
        return std::nullopt;
    return it->second;
}

std::string LinkSharingStore::issueAccess(const std::string& uid)
{
    std::string token;
    do {
        token = randomText(Hex, 40);
    } while (m_access.count(token) != 0);
    // Each access token expires AccessLifetimeMs after it is issued. Earlier tokens for the same
    // uid stay valid.
    m_access[token] = AccessToken{uid, State::nowMs() + AccessLifetimeMs};
    return token;
}

LinkSharingStore::Outcome LinkSharingStore::registerUser(const std::string& authzKey,
                                                         const std::string& extUid,
                                                         const std::string& extDid,
                                                         Session& session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!knownAuthorization(authzKey))
        return Outcome::UnknownAuthorization;
    // The uid is unique among users. The refresh token is not checked for uniqueness, since
    // refresh compares it only against this uid's entry.
    do {
        session.uid = randomText(Hex, 12);
    } while (m_users.count(session.uid) != 0);
    User user;
    user.authzKey = authzKey;
    user.extUid = extUid;
    user.extDid = extDid;
    user.refreshToken = randomText(Hex, 40);
    user.refreshExpiresMs = State::nowMs() + RefreshLifetimeMs;
    session.refreshToken = user.refreshToken;
    m_users[session.uid] = user;
    session.accessToken = issueAccess(session.uid);
    return Outcome::Ok;
}

LinkSharingStore::Outcome LinkSharingStore::refresh(const std::string& authzKey,
                                                    const std::string& uid,
                                                    const std::string& refreshToken,
                                                    std::string& accessToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!knownAuthorization(authzKey))
        return Outcome::UnknownAuthorization;
    auto it = m_users.find(uid);
    // The refresh token must belong to this uid and authz key and be unexpired. It is not
    // replaced, so it works again until its deadline.
    if (it == m_users.end() || it->second.authzKey != authzKey || refreshToken.empty() ||
        it->second.refreshToken != refreshToken || it->second.refreshExpiresMs <= State::nowMs())
        return Outcome::BadRefresh;
    accessToken = issueAccess(uid);
    return Outcome::Ok;
}

LinkSharingStore::Outcome LinkSharingStore::list(const std::string& authzKey,
                                                 const std::string& uid,
                                                 const std::string& accessToken,
                                                 const std::string& key, Link& link) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!knownAuthorization(authzKey))
        return Outcome::UnknownAuthorization;
    // The access token must have been issued to this uid and be unexpired, and the uid must be
    // registered under the same authz key.
    auto access = m_access.find(accessToken);
    auto user = m_users.find(uid);
    if (access == m_access.end() || access->second.uid != uid ||
        access->second.expiresMs <= State::nowMs() || user == m_users.end() ||
        user->second.authzKey != authzKey)
        return Outcome::BadAccess;
    // The key is matched exactly as given, without the upper-casing that findKey applies.
    auto it = m_links.find(key);
    if (it == m_links.end())
        return Outcome::UnknownShare;
    if (it->second.authzKey != authzKey)
        return Outcome::NotThisShare;
    link = it->second;
    return Outcome::Ok;
}

std::optional<LinkSharingStore::File> LinkSharingStore::file(const std::string& token,
                                                             std::size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tokens are not indexed, so each fetch scans every link. An index past the last file finds
    // nothing.
    for (const auto& entry : m_links) {
        const Link& link = entry.second;
        if (link.token == token && index < link.files.size())
            return link.files[index];
    }
    return std::nullopt;
}

int LinkSharingStore::expireTokens(TokenKind kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = State::nowMs();
    int count = 0;
    // Only deadlines still in the future are moved to now and counted; the "<= now" checks then
    // treat them as expired. Kind All runs both loops.
    if (kind != TokenKind::Refresh) {
        for (auto& entry : m_access) {
            if (entry.second.expiresMs > now) {
                entry.second.expiresMs = now;
                ++count;
            }
        }
    }
    if (kind != TokenKind::Access) {
        for (auto& entry : m_users) {
            if (entry.second.refreshExpiresMs > now) {
                entry.second.refreshExpiresMs = now;
                ++count;
            }
        }
    }
    return count;
}

Json::Value LinkSharingStore::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = State::nowMs();
    Json::Value out(Json::objectValue);
    out["links"] = Json::Value(Json::objectValue);
    for (const auto& [key, link] : m_links) {
        Json::Value entry(Json::objectValue);
        entry["authz_key"] = link.authzKey;
        entry["device_id"] = link.deviceId;
        entry["token"] = link.token;
        Json::Value files(Json::arrayValue);
        for (const File& file : link.files) {
            Json::Value item(Json::objectValue);
            item["name"] = file.name;
            item["size"] = Json::UInt64(file.bytes.size());
            files.append(item);
        }
        entry["files"] = files;
        out["links"][key] = entry;
    }
    out["users"] = Json::Value(Json::objectValue);
    for (const auto& [uid, user] : m_users) {
        Json::Value entry(Json::objectValue);
        entry["authz_key"] = user.authzKey;
        entry["ext_uid"] = user.extUid;
        entry["ext_did"] = user.extDid;
        entry["refresh_token"] = user.refreshToken;
        // Deadlines are reported as flags against the current time rather than as timestamps.
        entry["refresh_expired"] = user.refreshExpiresMs <= now;
        out["users"][uid] = entry;
    }
    out["access_tokens"] = Json::Value(Json::objectValue);
    for (const auto& [token, access] : m_access) {
        Json::Value entry(Json::objectValue);
        entry["uid"] = access.uid;
        entry["expired"] = access.expiresMs <= now;
        out["access_tokens"][token] = entry;
    }
    return out;
}

// Empties all three maps under one lock, so links, users and tokens are cleared together.
void LinkSharingStore::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_links.clear();
    m_users.clear();
    m_access.clear();
}

} // namespace ParceloraService
