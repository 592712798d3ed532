/*
 * Holds the device and user logins and an access token behind one mutex, so each getter, setter
 * and snapshot reads or writes a pair as a whole. A second mutex and condition variable form a
 * single auth turn. takeAuthTurn blocks until the turn is free or the caller gives up.
 * releaseAuthTurn frees the turn and wakes every waiter, and wakeAuthWaiters only wakes them so
 * they re-check their give-up test.
 */
#include "velkaro/rest/DeviceCredential.h"

DeviceCredential::DeviceCredential(const std::string& deviceId, const std::string& devicePassword)
    : m_deviceId(deviceId), m_devicePassword(devicePassword)
{
}

std::string DeviceCredential::deviceId() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_deviceId;
}

std::string DeviceCredential::devicePassword() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_devicePassword;
}

std::string DeviceCredential::userId() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_userId;
}

std::string DeviceCredential::userPassword() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_userPassword;
}

std::string DeviceCredential::accessToken() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_accessToken;
}

// Reads all five fields under one lock, so a caller never pairs a token with the device login of a
// different update.
DeviceCredential::Snapshot DeviceCredential::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return {m_deviceId, m_devicePassword, m_userId, m_userPassword, m_accessToken};
}

void DeviceCredential::setDevice(const std::string& deviceId, const std::string& devicePassword)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_deviceId = deviceId;
    m_devicePassword = devicePassword;
}

void DeviceCredential::setUser(const std::string& userId, const std::string& userPassword)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_userId = userId;
    m_userPassword = userPassword;
}

void DeviceCredential::clearUser()
{
    // Goes through setUser, which takes the lock; taking it here as well would deadlock on the
    // non-recursive mutex.
    setUser(std::string(), std::string());
}

void DeviceCredential::setAccessToken(const std::string& token)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_accessToken = token;
}

void DeviceCredential::clearAccessToken()
{
    setAccessToken(std::string());
}

bool DeviceCredential::takeAuthTurn(const std::function<bool()>& givenUp)
{
    std::unique_lock<std::mutex> lock(m_turnMutex);
    // A free turn is taken even by a task that gave up: what it does under
    // the turn then ends at once, and its bookkeeping stays consistent.
    m_turnCond.wait(lock, [&] { return !m_turnTaken || givenUp(); });
    // A turn that is still taken means the wait ended because givenUp returned true; the caller
    // holds nothing and must not call releaseAuthTurn.
    if (m_turnTaken)
        return false;
    m_turnTaken = true;
    return true;
}

void DeviceCredential::releaseAuthTurn()
{
    {
        std::lock_guard<std::mutex> lock(m_turnMutex);
        m_turnTaken = false;
    }
    // Every waiter is woken, because each one has its own give-up test to re-check.
    m_turnCond.notify_all();
}

void DeviceCredential::wakeAuthWaiters()
{
    {
        // Taken so the wake-up cannot fall between a waiter's look at its
        // condition and its wait.
        std::lock_guard<std::mutex> lock(m_turnMutex);
    }
    m_turnCond.notify_all();
}
