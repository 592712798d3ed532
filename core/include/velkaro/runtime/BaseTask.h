#pragma once

#include "velkaro/rest/ServerInfo.h"
#include "velkaro/runtime/Log.h"

#include <boost/any.hpp>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DeviceCredential;

namespace Velkaro {

class BaseInfo;

// Descriptive strings of this client; when not empty they replace the
// corresponding facts in the device description sent to the service.
extern std::string appName;
extern std::string appVersion;
extern std::string osVersion;
extern std::string deviceLanguage;

// A service operation. The work runs on a worker thread of the task; its
// events reach the listener, one at a time and in the order posted, on a
// second thread of the task. Status codes are (state << 8) | detail.
class BaseTask
{
public:
    enum State
    {
        FINISHED = 1,
        ERROR = 2,
        PREPARING = 10,
        TRANSFERRING = 100,
    };

    enum Code
    {
        FINISHED_SUCCESS = (FINISHED << 8) | 1,
        FINISHED_CANCEL = (FINISHED << 8) | 2,
        FINISHED_ERROR = (FINISHED << 8) | 3,
        ERROR_WRONG_API_KEY = (ERROR << 8) | 1,
        ERROR_SERVER_WRONG_PROTOCOL = (ERROR << 8) | 2,
        ERROR_SERVER_NETWORK = (ERROR << 8) | 3,
        ERROR_PROXY_AUTHENTICATION = (ERROR << 8) | 4,
    };

    struct Event
    {
        int type;
        int code;
        const void* param;
    };

    // What the application tells every task. Pure getters; the application
    // owns the object and keeps it alive while the task is set up.
    class Option
    {
    public:
        virtual std::string apiUrl() const = 0;
        virtual bool useProxy() const { return false; }
        virtual std::string proxyUser() const { return std::string(); }
        virtual std::string proxyPassword() const { return std::string(); }

    protected:
        ~Option() = default;
    };

    using Listener = std::function<void(int type, int code, const void* param)>;

    BaseTask();
    // The listener may delete its own task, even while it runs; the event
    // then goes to no one else and later events are dropped.
    virtual ~BaseTask();

    BaseTask(const BaseTask&) = delete;
    BaseTask& operator=(const BaseTask&) = delete;

    // Process-wide set-up, done once before the first task starts.
    static void setApiKey(const char* key);
    static void setLogHandlers(LogHook hook, LogHookW hookW);
    static void setEventHandler(EventHook hook);
    static void setEventParamsHandler(EventParamsHook hook);
    static bool hasApiKey();

    virtual const char* codeName(int code) const;
    virtual boost::any getValue(int key) const;
    virtual const void* getValueAddress(int key) const;
    virtual void setOption(const Option* option);
    virtual void setCredential(DeviceCredential* credential);
    virtual bool requiresLogin() const;
    // Does nothing while running. A finished task (also from its own
    // listener, on FINISHED) starts again.
    virtual void start();
    // Also from the listener, which then waits for the worker alone.
    virtual void join();
    // Waits at most `limit` for the run to end; true when it has (or none
    // runs). For an owner that gives a task only so long before it cancels.
    bool waitFor(std::chrono::milliseconds limit);
    virtual void cancel();
    virtual bool isRunning() const;
    // libcurl's result of the task's last request to the service, 0 when it
    // was answered: why the service could not be reached. Read it once the
    // task has ended.
    int lastCurlCode() const { return m_serverInfo.lastCurlCode(); }

    // Assigned before start(); may be empty.
    Listener listener;

protected:
    // Worker-thread body: execute() and the FINISHED event.
    virtual void run();
    // The task's work; the default sends request() and maps its failures.
    virtual bool execute();
    // The task's REST exchange: the HTTP status or a negative result.
    virtual int request() = 0;
    // Fixed lower-case name, the analytics category.
    virtual const char* taskName() const = 0;
    // Called on the event thread after the listener, for every event.
    virtual void onEvent(int type, int code);

    std::string makeUrl(const std::string& path) const;
    std::string makeUrlWithArg(const std::string& path, const std::string& arg) const;
    std::string makeUrlWithArgs(const std::string& path, const std::string& a,
                                const std::string& b) const;

    // POST with up to three tries; network failures, non-JSON answers, proxy
    // failures and 5xx are retried after pauses of 1 and 2 seconds.
    int requestWithRetry(const std::string& url, Json::Value& request, Json::Value& response);
    int post(const std::string& url);
    int postForResponse(const std::string& url, Json::Value& response);
    // requestWithRetry with the facts of each info object added to the request.
    int requestWithInfo(const std::string& url, Json::Value& request,
                        const std::vector<const BaseInfo*>& infos, Json::Value& response);

    void postEvent(int type, int code, const void* param = nullptr);
    // True when no event waits for delivery (progress can be dropped then).
    bool eventQueueEmpty() const;
    // Sleeps up to n seconds; a cancel ends the sleep at once. Returns false
    // when canceled.
    bool sleepSeconds(int n);
    // The same for a pause of any length.
    bool sleepFor(std::chrono::milliseconds length);

    bool isCanceled() const { return m_canceled.load(); }
    // Takes a cancel back: the work ended otherwise after all.
    void withdrawCancel() { m_canceled.store(false); }
    int64_t startTime() const { return m_startTime; }
    const std::string& apiUrl() const { return m_apiUrl; }
    bool useProxy() const { return m_useProxy; }
    const std::string& proxyUser() const { return m_proxyUser; }
    const std::string& proxyPassword() const { return m_proxyPassword; }
    ServerInfo& serverInfo() { return m_serverInfo; }

    // Copies the process-wide API key, the task time and the proxy settings
    // into a REST client before it sends.
    void prepareServerInfo(ServerInfo& info) const;

    // Derived tasks whose work uses members of their own call this first in
    // their destructor, so the worker never runs on a half-destroyed object.
    void stopAndJoin();

private:
    // The event queue and what the event thread needs after a delivery; it
    // outlives a task that its listener deleted.
    struct EventQueue;

    void eventLoop(std::shared_ptr<EventQueue> events);
    // False when the listener deleted the task.
    bool deliver(EventQueue& events, const Event& event);
    bool onEventThread() const;
    // Joins the worker; on the event thread the queue is let go meanwhile, so
    // the worker can still post.
    void joinWorker();

    ServerInfo m_serverInfo;
    std::atomic<bool> m_canceled{false};
    bool m_useProxy = false;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    int64_t m_startTime = 0;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::string m_apiUrl;
    std::thread m_eventThread;
    std::shared_ptr<EventQueue> m_events;
    // Wakes sleepFor when the task is canceled, and waitFor when the run
    // ends.
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;
};

} // namespace Velkaro
