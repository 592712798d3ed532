#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace ParceloraService {

// What the service knows: registered devices with their passwords and reported
// profiles, user accounts, and issued access tokens. Every handler thread goes
// through here, so each operation takes the one lock.
class State
{
public:
    struct Device
    {
        std::string id;
        std::string password;
        // The members of the last "device/create" or "device/update" body.
        Json::Value profile{Json::objectValue};
    };

    struct Token
    {
        std::string value;
        std::string deviceId;
        // Empty for a device token.
        std::string userId;
        std::int64_t expiresMs = 0;
    };

    // How long an issued token stays valid.
    static constexpr std::int64_t TokenLifetimeMs = 3600 * 1000;

    State();

    // Registers a device under a fresh id and password.
    Device registerDevice(const Json::Value& profile);
    // Creates or replaces a device with a known id and password.
    void putDevice(const std::string& id, const std::string& password);
    bool deviceMatches(const std::string& id, const std::string& password) const;
    bool updateProfile(const std::string& deviceId, const Json::Value& profile);

    void putUser(const std::string& id, const std::string& password);
    bool userMatches(const std::string& id, const std::string& password) const;

    // Accounts that users create themselves. An id with "@" is an e-mail
    // address, and one that differs from an existing id only in letter case
    // names the same mailbox.
    enum class NewUser
    {
        Created,
        IdTaken,
        EmailTaken
    };
    NewUser createUser(const std::string& id, const std::string& password, const std::string& name);
    // Replaces the password and/or the name (an empty one stays); false when
    // the user is unknown.
    bool updateUser(const std::string& id, const std::string& password, const std::string& name);
    // Deletes the account and every token issued to it; false when unknown.
    bool removeUser(const std::string& id);

    Token issueToken(const std::string& deviceId, const std::string& userId);
    // The token when it exists and has not expired.
    std::optional<Token> validToken(const std::string& value) const;
    bool revokeToken(const std::string& value);
    // Expires every token now; returns how many were still valid.
    int expireAllTokens();
    // Expires one token now; false when it is unknown.
    bool expireToken(const std::string& value);

    void clear();
    // {"devices": {id: {...}}, "users": {id: {...}}, "tokens": {token: {...}}}
    Json::Value toJson() const;

    static std::int64_t nowMs();
    // The shared test hook for fixed delays of child processes
    // (PARCELORA_TIME_DIVISOR): a whole number, anything else counts as 1.
    static std::int64_t timeDivisor();

private:
    std::string randomHex(size_t digits);

    mutable std::mutex m_mutex;
    std::mt19937_64 m_random;
    std::map<std::string, Device> m_devices;
    std::map<std::string, std::string> m_users;
    // User id to the name given at registration or update.
    std::map<std::string, std::string> m_userNames;
    std::map<std::string, Token> m_tokens;
};

} // namespace ParceloraService
