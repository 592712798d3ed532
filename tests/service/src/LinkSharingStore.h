#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ParceloraService {

// The partner cloud's link sharing as the double plays it: shared links (a
// key, the authorization that the service's key search hands out for it, and
// the link's files), the partner users that devices register with a link's
// authorization, and their refresh and access tokens. Every operation takes
// the one lock.
class LinkSharingStore
{
public:
    struct File
    {
        std::string name;
        std::string bytes;
    };

    struct Link
    {
        // Upper case: the partner knows its shares only that way.
        std::string key;
        // What the client sends back as "Authorization" to the partner.
        std::string authzKey;
        // The device that shared the link, as the key search reports it.
        std::string deviceId;
        // In the file URLs; the URL is the permission to fetch.
        std::string token;
        std::vector<File> files;
    };

    struct Session
    {
        std::string uid;
        std::string refreshToken;
        std::string accessToken;
    };

    enum class Outcome
    {
        Ok,
        // The request's authorization belongs to no link.
        UnknownAuthorization,
        // The user or its refresh token is unknown, expired or another
        // link's.
        BadRefresh,
        // The access token is unknown, expired or not the user's.
        BadAccess,
        // No share has this key.
        UnknownShare,
        // The share exists, but the authorization is another link's.
        NotThisShare
    };

    enum class TokenKind
    {
        Access,
        Refresh,
        All
    };

    static constexpr std::int64_t AccessLifetimeMs = 3600LL * 1000;
    static constexpr std::int64_t RefreshLifetimeMs = 30LL * 24 * 3600 * 1000;

    LinkSharingStore();

    // Adds a link. Empty key, authorization or device id get fresh ones;
    // the key is stored in upper case. False when the key or the
    // authorization is taken.
    bool createLink(Link& link);
    // The link of a key in any letter case (the service's key search is
    // lenient, the partner's listing is not).
    std::optional<Link> findKey(const std::string& key) const;

    Outcome registerUser(const std::string& authzKey, const std::string& extUid,
                         const std::string& extDid, Session& session);
    Outcome refresh(const std::string& authzKey, const std::string& uid,
                    const std::string& refreshToken, std::string& accessToken);
    // The share of exactly this key, for a user with a valid access token
    // issued under the share's own authorization.
    Outcome list(const std::string& authzKey, const std::string& uid,
                 const std::string& accessToken, const std::string& key, Link& link) const;
    // A file of a link by the token and position in its URL.
    std::optional<File> file(const std::string& token, std::size_t index) const;

    // Expires the tokens of the kind now; returns how many were still valid.
    int expireTokens(TokenKind kind);

    // {"links": {key: {...}}, "users": {uid: {...}}, "access_tokens": {token: {...}}}
    Json::Value toJson() const;
    void clear();

private:
    struct User
    {
        std::string authzKey;
        std::string extUid;
        std::string extDid;
        std::string refreshToken;
        std::int64_t refreshExpiresMs = 0;
    };

    struct AccessToken
    {
        std::string uid;
        std::int64_t expiresMs = 0;
    };

    std::string randomText(const char* alphabet, std::size_t length);
    std::string issueAccess(const std::string& uid);
    bool knownAuthorization(const std::string& authzKey) const;

    mutable std::mutex m_mutex;
    std::mt19937_64 m_random;
    // By upper-case key.
    std::map<std::string, Link> m_links;
    std::map<std::string, User> m_users;
    std::map<std::string, AccessToken> m_access;
};

} // namespace ParceloraService
