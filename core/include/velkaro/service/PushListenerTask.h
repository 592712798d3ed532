#pragma once

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/rest/ServerInfo.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <random>
#include <string>

namespace Velkaro {

// Listens to the service's push server: fetches the pending notifications
// ("get") and, when subscribing, keeps a long poll ("sub") open and fetches
// again whenever it returns. Each notification becomes a NOTIFICATION event.
// Runs until canceled or refused.
class PushListenerTask : public AuthBaseTask
{
public:
    enum PushCode
    {
        NOTIFICATION = TRANSFERRING,
        // param: the key (const std::wstring*).
        NOTIFICATION_RECEIVE_KEY = (NOTIFICATION << 8) | 10,
        NOTIFICATION_REQUEST_UPLOAD = (NOTIFICATION << 8) | 11,
        NOTIFICATION_REQUESTD_DOWNLOAD = (NOTIFICATION << 8) | 12,
        NOTIFICATION_RECEIVE_KEY_REALTIME = (NOTIFICATION << 8) | 13,
        // param: the PeerReceived.
        NOTIFICATION_PEER_RECEIVE_COMPLETEED = (NOTIFICATION << 8) | 14,
    };

    // A peer finished receiving the files of one of this device's keys.
    struct PeerReceived
    {
        std::wstring key;
        std::string peerDeviceId;
    };

    class Option : public AuthBaseTask::Option
    {
    public:
        virtual std::string pushUrl() const = 0;

    protected:
        ~Option() = default;
    };

    explicit PushListenerTask(bool subscribe);
    ~PushListenerTask() override;

    const char* codeName(int code) const override;
    void setOption(const BaseTask::Option* option) override;
    void setCredential(DeviceCredential* credential) override;
    void start() override;
    // Also aborts an open long poll at once.
    void cancel() override;

protected:
    int request() override;
    const char* taskName() const override { return "task_push_listener"; }

private:
    // Sends "get" and posts an event per notification; subAnswer is the
    // answer of the poll that preceded it (null for none).
    int fetchPushes(const Json::Value& subAnswer);
    // Waits, unless canceled; false when canceled.
    bool pause(std::chrono::milliseconds duration);
    int pollTimeoutSeconds();
    std::chrono::milliseconds errorPause();

    std::string m_pushUrl;
    // The push server takes the credential alone: no API key, no proxy, no
    // task time.
    ServerInfo m_push;
    bool m_subscribe;
    // What posted events point to. Elements stay put until both lists are
    // cleared, which happens only while no event waits for delivery.
    std::list<std::wstring> m_receivedKeys;
    std::list<PeerReceived> m_peerReceipts;

    std::mt19937 m_random;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseCond;
};

} // namespace Velkaro
