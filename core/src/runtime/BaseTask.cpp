#include "velkaro/runtime/BaseTask.h"

#include "velkaro/rest/BaseInfo.h"
#include "velkaro/rest/ServiceDefaults.h"
#include "velkaro/runtime/Delays.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <pthread.h>

#include <chrono>
#include <deque>

namespace Velkaro {

std::string appName;
std::string appVersion;
std::string osVersion;
std::string deviceLanguage;

namespace {
std::string g_apiKey;
std::mutex g_globalMutex;
int g_liveTasks = 0;

// Before OpenSSL 1.1 the library had to be given locks to be used from
// several threads; later versions lock by themselves and ignore callbacks.
#if OPENSSL_VERSION_NUMBER < 0x10100000L
pthread_mutex_t* g_sslLocks = nullptr;

void sslLockingCallback(int mode, int n, const char*, int)
{
    if (mode & CRYPTO_LOCK)
        pthread_mutex_lock(&g_sslLocks[n]);
    else
        pthread_mutex_unlock(&g_sslLocks[n]);
}

unsigned long sslThreadId()
{
    return static_cast<unsigned long>(pthread_self());
}

void installSslLocks()
{
    g_sslLocks =
        static_cast<pthread_mutex_t*>(OPENSSL_malloc(CRYPTO_num_locks() * sizeof(pthread_mutex_t)));
    for (int i = 0; i < CRYPTO_num_locks(); ++i)
        pthread_mutex_init(&g_sslLocks[i], nullptr);
    CRYPTO_set_id_callback(sslThreadId);
    CRYPTO_set_locking_callback(sslLockingCallback);
}

void removeSslLocks()
{
    CRYPTO_set_locking_callback(nullptr);
    for (int i = 0; i < CRYPTO_num_locks(); ++i)
        pthread_mutex_destroy(&g_sslLocks[i]);
    OPENSSL_free(g_sslLocks);
    g_sslLocks = nullptr;
}
#else
void installSslLocks() {}
void removeSslLocks() {}
#endif

int64_t nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

struct BaseTask::EventQueue
{
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<Event> events;
    // The event thread's hold on mutex; only that thread touches it.
    std::unique_lock<std::mutex>* held = nullptr;
    // Set on the event thread when the listener deleted the task.
    bool abandoned = false;
};

BaseTask::BaseTask() : m_apiUrl(ServiceDefaults::ApiUrl), m_events(std::make_shared<EventQueue>())
{
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (g_liveTasks == 0) {
        curl_global_init(CURL_GLOBAL_ALL);
        installSslLocks();
    }
    ++g_liveTasks;
}

BaseTask::~BaseTask()
{
    // Owners join before deleting; this only keeps a forgotten join from
    // leaving threads that touch a freed task.
    stopAndJoin();
    if (onEventThread()) {
        // Deleted by its own listener: the event thread ends when the
        // listener returns, without touching this object again.
        m_events->abandoned = true;
        m_eventThread.detach();
    }
    std::lock_guard<std::mutex> lock(g_globalMutex);
    if (--g_liveTasks == 0)
        removeSslLocks();
}

void BaseTask::stopAndJoin()
{
    cancel();
    join();
}

void BaseTask::setApiKey(const char* key)
{
    g_apiKey = key ? key : "";
}

void BaseTask::setLogHandlers(LogHook hook, LogHookW hookW)
{
    installLogHooks(std::move(hook), std::move(hookW));
}

void BaseTask::setEventHandler(EventHook hook)
{
    installEventHook(std::move(hook));
}

void BaseTask::setEventParamsHandler(EventParamsHook hook)
{
    installEventParamsHook(std::move(hook));
}

bool BaseTask::hasApiKey()
{
    return !g_apiKey.empty();
}

const char* BaseTask::codeName(int code) const
{
    switch (code) {
    case FINISHED:
        return "FINISHED";
    case ERROR:
        return "ERROR";
    case FINISHED_SUCCESS:
        return "FINISHED_SUCCESS";
    case FINISHED_CANCEL:
        return "FINISHED_CANCEL";
    case FINISHED_ERROR:
        return "FINISHED_ERROR";
    case ERROR_WRONG_API_KEY:
        return "ERROR_WRONG_API_KEY";
    case ERROR_SERVER_WRONG_PROTOCOL:
        return "ERROR_SERVER_WRONG_PROTOCOL";
    case ERROR_SERVER_NETWORK:
        return "ERROR_SERVER_NETWORK";
    case ERROR_PROXY_AUTHENTICATION:
        return "ERROR_PROXY_AUTHENTICATION";
    default:
        return "UNKNOWN";
    }
}

boost::any BaseTask::getValue(int) const
{
    return boost::any();
}

const void* BaseTask::getValueAddress(int) const
{
    return nullptr;
}

void BaseTask::setOption(const Option* option)
{
    if (!option)
        return;
    std::string url = option->apiUrl();
    if (!url.empty())
        m_apiUrl = url;
    m_useProxy = option->useProxy();
    m_proxyUser = option->proxyUser();
    m_proxyPassword = option->proxyPassword();
}

void BaseTask::setCredential(DeviceCredential*) {}

bool BaseTask::requiresLogin() const
{
    return false;
}

void BaseTask::start()
{
    if (isRunning())
        return;
    // Started again from its own listener, the event thread is the caller:
    // it stays, and goes on with this run's events once the listener returns.
    const bool fromListener = onEventThread();
    // A finished run's threads are joined, never detached: a detached thread
    // could still be delivering into this object when it is freed.
    join();
    m_running.store(true);
    m_canceled.store(false);
    m_serverInfo.resetCancel();
    m_startTime = nowMilliseconds();
    if (!fromListener)
        m_eventThread = std::thread(&BaseTask::eventLoop, this, m_events);
    m_worker = std::thread(&BaseTask::run, this);
}

void BaseTask::run()
{
    bool ok = false;
    if (hasApiKey()) {
        ok = execute();
    } else {
        postEvent(ERROR, ERROR_WRONG_API_KEY);
    }
    const int code = isCanceled() ? FINISHED_CANCEL : ok ? FINISHED_SUCCESS : FINISHED_ERROR;
    {
        // FINISHED is queued and running cleared in one step: the event
        // thread cannot miss the wake-up between its check and its wait, and
        // a listener that sees FINISHED finds the task stopped, free to be
        // started again or deleted.
        std::lock_guard<std::mutex> lock(m_events->mutex);
        m_events->events.push_back(Event{FINISHED, code, nullptr});
        m_running.store(false);
    }
    m_events->cond.notify_all();
    {
        // Taken so the wake-up cannot fall between waitFor's look at the
        // running flag and its wait.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
    }
    m_sleepCond.notify_all();
}

bool BaseTask::execute()
{
    int status = request();
    if (isCanceled())
        return status == 200;
    if (status == ServerInfo::ResultNoAnswer || (status >= 500 && status <= 599))
        postEvent(ERROR, ERROR_SERVER_NETWORK);
    else if (status == ServerInfo::ResultProxyAuthentication)
        postEvent(ERROR, ERROR_PROXY_AUTHENTICATION);
    else if (status == ServerInfo::ResultWrongProtocol)
        postEvent(ERROR, ERROR_SERVER_WRONG_PROTOCOL);
    return status == 200;
}

void BaseTask::onEvent(int type, int code)
{
    if (type != ERROR)
        return;
    std::string label = boost::algorithm::to_lower_copy(std::string(codeName(code)));
    sendEventNoValue(taskName(), "task_error", label.c_str());
    sendEventParams(taskName(), {{"error", label}});
}

void BaseTask::cancel()
{
    if (!isRunning())
        return;
    logText("Call cancel()\n");
    {
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        m_canceled.store(true);
    }
    m_sleepCond.notify_all();
    m_serverInfo.cancel();
}

void BaseTask::join()
{
    joinWorker();
    if (m_eventThread.joinable() && !onEventThread())
        m_eventThread.join();
}

bool BaseTask::waitFor(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    return m_sleepCond.wait_for(lock, limit, [this] { return !m_running.load(); });
}

bool BaseTask::onEventThread() const
{
    return m_eventThread.joinable() && m_eventThread.get_id() == std::this_thread::get_id();
}

void BaseTask::joinWorker()
{
    if (!m_worker.joinable() || m_worker.get_id() == std::this_thread::get_id())
        return;
    // From the listener: the delivery holds the queue, and the worker may
    // still have to post before it ends.
    std::unique_lock<std::mutex>* held = onEventThread() ? m_events->held : nullptr;
    if (held && !held->owns_lock())
        held = nullptr;
    if (held)
        held->unlock();
    m_worker.join();
    if (held)
        held->lock();
}

bool BaseTask::isRunning() const
{
    return m_running.load();
}

std::string BaseTask::makeUrl(const std::string& path) const
{
    return m_apiUrl + path;
}

std::string BaseTask::makeUrlWithArg(const std::string& path, const std::string& arg) const
{
    return m_apiUrl + path + "/" + arg;
}

std::string BaseTask::makeUrlWithArgs(const std::string& path, const std::string& a,
                                      const std::string& b) const
{
    return m_apiUrl + path + "/" + a + "/" + b;
}

void BaseTask::prepareServerInfo(ServerInfo& info) const
{
    info.setApiKey(g_apiKey);
    info.setTaskTime(m_startTime);
    if (m_useProxy)
        info.setProxyCredentials(m_proxyUser, m_proxyPassword);
}

int BaseTask::requestWithRetry(const std::string& url, Json::Value& request, Json::Value& response)
{
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (isCanceled() || !sleepSeconds(attempt))
            break;
        prepareServerInfo(m_serverInfo);
        status = m_serverInfo.request(url, request, response, false);
        if ((status >= 200 && status <= 299) || (status >= 400 && status <= 499))
            break;
    }
    return status;
}

int BaseTask::post(const std::string& url)
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    return requestWithRetry(url, request, response);
}

int BaseTask::postForResponse(const std::string& url, Json::Value& response)
{
    Json::Value request(Json::objectValue);
    return requestWithRetry(url, request, response);
}

int BaseTask::requestWithInfo(const std::string& url, Json::Value& request,
                              const std::vector<const BaseInfo*>& infos, Json::Value& response)
{
    for (const BaseInfo* info : infos) {
        if (info)
            info->toJson(request);
    }
    return requestWithRetry(url, request, response);
}

void BaseTask::postEvent(int type, int code, const void* param)
{
    {
        std::lock_guard<std::mutex> lock(m_events->mutex);
        m_events->events.push_back(Event{type, code, param});
    }
    m_events->cond.notify_one();
}

bool BaseTask::eventQueueEmpty() const
{
    std::lock_guard<std::mutex> lock(m_events->mutex);
    return m_events->events.empty();
}

bool BaseTask::sleepSeconds(int n)
{
    return sleepFor(n * Delays::scaled(Delays::RetrySecond));
}

bool BaseTask::sleepFor(std::chrono::milliseconds length)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    const auto until = std::chrono::steady_clock::now() + length;
    return !m_sleepCond.wait_until(lock, until, [this] { return m_canceled.load(); });
}

void BaseTask::eventLoop(std::shared_ptr<EventQueue> events)
{
    std::unique_lock<std::mutex> lock(events->mutex);
    events->held = &lock;
    while (m_running.load() || !events->events.empty()) {
        if (events->events.empty())
            events->cond.wait_for(lock, Delays::scaled(Delays::EventRound),
                                  [&] { return !events->events.empty() || !m_running.load(); });
        // Delivered with the queue lock held, so a poster waits until the
        // batch is through and events never overtake one another. The event
        // stays queued while it is delivered: progress is not queued behind it.
        while (!events->events.empty()) {
            const Event event = events->events.front();
            if (!deliver(*events, event))
                return;
            events->events.pop_front();
        }
    }
    events->held = nullptr;
}

bool BaseTask::deliver(EventQueue& events, const Event& event)
{
    // A copy: a listener that deletes the task deletes this member too.
    const Listener current = listener;
    if (current)
        current(event.type, event.code, event.param);
    if (events.abandoned)
        return false;
    onEvent(event.type, event.code);
    return true;
}

} // namespace Velkaro
