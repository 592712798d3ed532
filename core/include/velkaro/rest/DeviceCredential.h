#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// The one credentials record that every task shares: the device's id and
// password, the logged-in user's id and password, and the current access
// token. Readers get copies taken under a short lock of their own, so a REST
// client can build its request while another task's authentication (which
// holds the authentication turn for its whole run) changes the record.
class DeviceCredential
{
public:
    struct Snapshot
    {
        std::string deviceId;
        std::string devicePassword;
        std::string userId;
        std::string userPassword;
        std::string accessToken;
    };

    DeviceCredential() = default;
    DeviceCredential(const std::string& deviceId, const std::string& devicePassword);

    DeviceCredential(const DeviceCredential&) = delete;
    DeviceCredential& operator=(const DeviceCredential&) = delete;

    std::string deviceId() const;
    std::string devicePassword() const;
    std::string userId() const;
    std::string userPassword() const;
    std::string accessToken() const;
    // All five strings as one consistent copy.
    Snapshot snapshot() const;

    void setDevice(const std::string& deviceId, const std::string& devicePassword);
    void setUser(const std::string& userId, const std::string& userPassword);
    void clearUser();
    void setAccessToken(const std::string& token);
    void clearAccessToken();

    // The authentication turn serialises authentication between tasks; it is
    // held for a whole authentication, its requests included, which a service
    // that never answers makes minutes long. A task waiting for the turn
    // gives up as soon as `givenUp` says so: takeAuthTurn then returns false
    // without the turn. wakeAuthWaiters makes every waiter ask again (a task
    // was canceled).
    bool takeAuthTurn(const std::function<bool()>& givenUp);
    void releaseAuthTurn();
    void wakeAuthWaiters();

private:
    mutable std::mutex m_fieldsMutex;
    std::mutex m_turnMutex;
    std::condition_variable m_turnCond;
    bool m_turnTaken = false;
    std::string m_deviceId;
    std::string m_devicePassword;
    std::string m_userId;
    std::string m_userPassword;
    std::string m_accessToken;
};
