#include "velkaro/service/PushListenerTask.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/rest/ServiceDefaults.h"

#include <algorithm>
#include <ctime>

namespace Velkaro {

namespace {
// libcurl's result for a transfer that ran into its time limit.
constexpr int CurlTimedOut = 28;

bool isClientError(int status)
{
    return status >= 400 && status <= 499;
}
} // namespace

PushListenerTask::PushListenerTask(bool subscribe)
    : m_pushUrl(ServiceDefaults::PushUrl), m_subscribe(subscribe)
{
    m_push.setCredential(&credential());
}

PushListenerTask::~PushListenerTask()
{
    stopAndJoin();
}

const char* PushListenerTask::codeName(int code) const
{
    switch (code) {
    case NOTIFICATION:
        return "NOTIFICATION";
    case NOTIFICATION_RECEIVE_KEY:
        return "NOTIFICATION_RECEIVE_KEY";
    case NOTIFICATION_REQUEST_UPLOAD:
        return "NOTIFICATION_REQUEST_UPLOAD";
    case NOTIFICATION_REQUESTD_DOWNLOAD:
        return "NOTIFICATION_REQUESTD_DOWNLOAD";
    case NOTIFICATION_RECEIVE_KEY_REALTIME:
        return "NOTIFICATION_RECEIVE_KEY_REALTIME";
    case NOTIFICATION_PEER_RECEIVE_COMPLETEED:
        return "NOTIFICATION_PEER_RECEIVE_COMPLETEED";
    default:
        return AuthBaseTask::codeName(code);
    }
}

void PushListenerTask::setOption(const BaseTask::Option* option)
{
    AuthBaseTask::setOption(option);
    if (const auto* own = dynamic_cast<const Option*>(option))
        m_pushUrl = own->pushUrl();
}

void PushListenerTask::setCredential(DeviceCredential* credential)
{
    AuthBaseTask::setCredential(credential);
    m_push.setCredential(&this->credential());
}

void PushListenerTask::start()
{
    if (isRunning())
        return;
    // A cancel of the previous run must not abort this one's polls.
    m_push.resetCancel();
    AuthBaseTask::start();
}

void PushListenerTask::cancel()
{
    const bool running = isRunning();
    AuthBaseTask::cancel();
    if (!running)
        return;
    m_push.cancel();
    // Taken so the wake-up cannot fall between the pause's check and its wait.
    std::lock_guard<std::mutex> lock(m_pauseMutex);
    m_pauseCond.notify_all();
}

bool PushListenerTask::pause(std::chrono::milliseconds duration)
{
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    return !m_pauseCond.wait_for(lock, duration, [this] { return isCanceled(); });
}

int PushListenerTask::pollTimeoutSeconds()
{
    const auto spreadSeconds = Delays::PushPollTimeoutSpread.count() / 1000;
    const Delays::ms production =
        Delays::PushPollTimeout + Delays::ms(1000 * (m_random() % spreadSeconds));
    const auto scaled = Delays::scaled(production).count();
    // The time limit is whole seconds; a shortened one still allows a second.
    return std::max<int>(1, static_cast<int>((scaled + 999) / 1000));
}

std::chrono::milliseconds PushListenerTask::errorPause()
{
    const auto spreadSeconds = Delays::PushErrorPauseSpread.count() / 1000;
    return Delays::scaled(Delays::PushErrorPause + Delays::ms(1000 * (m_random() % spreadSeconds)));
}

int PushListenerTask::fetchPushes(const Json::Value& subAnswer)
{
    m_push.setCredential(&credential());
    Json::Value request(Json::objectValue);
    Json::Value answer;
    const int status = m_push.request(m_pushUrl + "get", request, answer, false);
    if (status != 200)
        return status;

    // Only while no queued event points into the lists may they be emptied.
    if (eventQueueEmpty()) {
        m_receivedKeys.clear();
        m_peerReceipts.clear();
    }
    if (!answer.isArray())
        return 200;

    const std::wstring subKey = jsonGetWString(subAnswer, "key", L"");
    for (const Json::Value& notification : answer) {
        m_receivedKeys.push_back(jsonGetWString(notification, "key", L""));
        const std::wstring& key = m_receivedKeys.back();
        const std::string action = jsonGetString(notification, "action", "");
        if (action == "upload") {
            postEvent(NOTIFICATION, NOTIFICATION_REQUEST_UPLOAD, &key);
        } else if (action == "download") {
            postEvent(NOTIFICATION, NOTIFICATION_REQUESTD_DOWNLOAD, &key);
        } else if (action == "peer_recv_completed") {
            m_peerReceipts.push_back(
                PeerReceived{key, jsonGetString(notification, "peer_device_id", "null")});
            postEvent(NOTIFICATION, NOTIFICATION_PEER_RECEIVE_COMPLETEED, &m_peerReceipts.back());
        } else if (action == "recv_key") {
            postEvent(NOTIFICATION,
                      key == subKey ? NOTIFICATION_RECEIVE_KEY_REALTIME : NOTIFICATION_RECEIVE_KEY,
                      &key);
        }
    }
    return 200;
}

int PushListenerTask::request()
{
    // The first fetch of a run waits as long as it takes.
    m_push.setTimeout(0);
    int status = fetchPushes(Json::Value());
    if (status != 200 || !m_subscribe)
        return status;

    m_random.seed(static_cast<std::mt19937::result_type>(std::time(nullptr)));
    while (!isCanceled()) {
        m_push.setCredential(&credential());
        m_push.setTimeout(pollTimeoutSeconds());
        Json::Value request(Json::objectValue);
        Json::Value subAnswer;
        status = m_push.request(m_pushUrl + "sub", request, subAnswer, false);
        if (isCanceled())
            break;

        if (status >= 200 && status <= 299) {
            status = fetchPushes(subAnswer);
            if (status == 200)
                continue;
            // A refused fetch ends the run like a refused poll (a 401 gets the
            // token renewed); any other failure is passing and is retried
            // below, so a bad moment of the push server never stops listening.
            if (isClientError(status))
                break;
        } else if (isClientError(status)) {
            break;
        } else if (status == 504 || (status == ServerInfo::ResultNoAnswer &&
                                     m_push.lastCurlCode() == CurlTimedOut)) {
            // The poll ran its full time without news.
            continue;
        }

        logText("push listener error\n");
        if (!pause(errorPause()))
            break;
        fetchPushes(subAnswer);
    }
    return status;
}

} // namespace Velkaro
