#include "velkaro/rest/ServerInfo.h"

#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/rest/ProxyStep.h"
#include "velkaro/rest/ResolverStep.h"
#include "velkaro/rest/TlsSettings.h"
#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>

namespace Velkaro {

namespace {
using Clock = std::chrono::steady_clock;

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The longest wait for news between two looks at a request, as libcurl's own
// loop has it; its timers (the time limits) end a wait sooner, and so does a
// cancel.
constexpr int LongestWaitMs = 1000;

// One request as libcurl's callbacks see it: the answer so far and what the
// low-speed watch needs.
// The largest answer whose announced length is set aside at once.
constexpr curl_off_t MaxReservedAnswer = curl_off_t(256) << 20;

struct Exchange
{
    std::function<bool()> stopAsked;
    CURL* handle = nullptr;
    std::string answer;
    curl_off_t bodySize = 0;
    // A status line of the final answer (not an interim 1xx) or a body byte
    // has arrived; from then on the answer has to keep moving.
    bool answerBegan = false;
    std::uint64_t received = 0;
    Clock::duration window{};
    bool windowOpen = false;
    Clock::time_point windowStart;
    std::uint64_t windowBytes = 0;
    bool stalled = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange->answer.empty()) {
        // A long answer is held once, without the slack of growing by
        // doubling; a length beyond any answer of the service is not believed.
        curl_off_t length = -1;
        if (curl_easy_getinfo(exchange->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0 && length <= MaxReservedAnswer)
            exchange->answer.reserve(static_cast<std::size_t>(length));
    }
    exchange->answer.append(data, size * count);
    exchange->received += size * count;
    exchange->answerBegan = true;
    return size * count;
}

size_t noteHeader(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t length = size * count;
    exchange->received += length;
    if (length > 9 && std::memcmp(data, "HTTP/", 5) == 0) {
        const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
        const bool interim = space && space + 1 < data + length && space[1] == '1';
        if (!interim)
            exchange->answerBegan = true;
    }
    return length;
}

// Aborts on a cancel, and when bytes move too slowly while the body goes out
// or the answer comes in. The wait for an answer to begin is left to the
// request's time limit, so that a server may hold a long poll.
int watchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange->stopAsked())
        return 1;
    const bool sending = ulnow < exchange->bodySize;
    if (!sending && !exchange->answerBegan) {
        exchange->windowOpen = false;
        return 0;
    }
    const std::uint64_t moved = static_cast<std::uint64_t>(ulnow) + exchange->received;
    const Clock::time_point now = Clock::now();
    if (!exchange->windowOpen || now - exchange->windowStart >= exchange->window) {
        if (exchange->windowOpen &&
            moved - exchange->windowBytes < static_cast<std::uint64_t>(Delays::RestLowSpeedBytes)) {
            exchange->stalled = true;
            return 1;
        }
        exchange->windowOpen = true;
        exchange->windowStart = now;
        exchange->windowBytes = moved;
    }
    return 0;
}

std::string withoutLineEnd(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}
} // namespace

ServerInfo::ServerInfo() = default;
ServerInfo::~ServerInfo() = default;

void ServerInfo::setApiKey(const std::string& key)
{
    m_apiKey = key;
}

void ServerInfo::setCredential(DeviceCredential* credential)
{
    m_credential = credential;
}

void ServerInfo::setProxyCredentials(const std::string& user, const std::string& password)
{
    m_proxyUser = user;
    m_proxyPassword = password;
    m_useProxy = true;
}

void ServerInfo::setTaskTime(int64_t milliseconds)
{
    m_taskTime = milliseconds;
}

void ServerInfo::setTimeout(int seconds)
{
    m_timeout = seconds;
}

void ServerInfo::addHeader(const std::string& name, const std::string& value)
{
    m_headers[name] = value;
}

void ServerInfo::maskInLog(const std::string& member)
{
    m_logMasked.insert(member);
}

void ServerInfo::cancel()
{
    m_canceled.store(true);
    ++m_cancels;
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    if (m_waiting)
        curl_multi_wakeup(static_cast<CURLM*>(m_waiting));
}

int ServerInfo::perform(void* easy, const std::function<bool()>& stopAsked)
{
    CURL* h = static_cast<CURL*>(easy);
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK)
        return CURLE_OUT_OF_MEMORY;
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_waiting = multi.get();
    }
    // libcurl's own loop of curl_easy_perform, except that a cancel wakes the
    // wait: a held request (a long poll) is dropped at once instead of at
    // the next progress callback, up to a second later, while the server
    // could still pair a peer with this side.
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        if (stopAsked())
            break;
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            code = CURLE_GOT_NOTHING;
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h)
                    code = message->data.result;
            }
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, LongestWaitMs, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_waiting = nullptr;
    }
    curl_multi_remove_handle(multi.get(), h);
    return code;
}

std::string ServerInfo::bodyText(const Json::Value& request)
{
    std::string text = jsonToCompactText(request);
    const std::size_t close = text.rfind('}');
    if (m_bodyTail.empty() || close == std::string::npos)
        return text;
    std::string body = text.substr(0, close);
    // The first member of an object has no comma before it.
    body.append(m_bodyTail, body.back() == '{' ? 1 : 0, std::string::npos);
    body.append(text, close, std::string::npos);
    return body;
}

bool ServerInfo::parseAnswer(const std::string& body, Json::Value& response)
{
    return jsonParse(body, response);
}

int ServerInfo::request(const std::string& url, Json::Value& request, Json::Value& response,
                        bool noBody)
{
    return send(url, request, response, noBody, false);
}

int ServerInfo::farewell(const std::string& url, Json::Value& request, Json::Value& response)
{
    return send(url, request, response, false, true);
}

int ServerInfo::send(const std::string& url, Json::Value& request, Json::Value& response,
                     bool noBody, bool isFarewell)
{
    m_heldOut = false;
    const unsigned cancelsBefore = m_cancels.load();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return ResultNoHandle;

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    leaveLookupBehindAtEnd(h);
    TlsSettings::apply(h);
    // A caller's own limit is a long poll's budget; everything else gets the
    // ordinary one, but a farewell its own short one.
    const Delays::ms limit = isFarewell       ? Delays::FarewellLimit
                             : m_timeout >= 1 ? Delays::ms(1000LL * m_timeout)
                                              : Delays::scaled(Delays::RestRequestLimit);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(
        h, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::min(limit, Delays::scaled(Delays::RestConnectLimit)).count()));
    if (m_useProxy)
        applyProxy(h, url, m_proxyUser, m_proxyPassword);
    else
        useDirectConnection(h);

    DeviceCredential::Snapshot cred;
    if (m_credential)
        cred = m_credential->snapshot();

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addLine = [&headers](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    addLine("User-Agent: velkaro/1.0");
    addLine("Content-Type: application/json");
    if (!m_apiKey.empty())
        addLine("Velkaro-Key: " + m_apiKey);
    if (m_credential) {
        if (!cred.accessToken.empty())
            addLine("Authorization: Bearer " + cred.accessToken);
        else if (!cred.deviceId.empty() && !cred.devicePassword.empty())
            addLine("Authorization: Basic " +
                    base64EncodeString(cred.deviceId + ":" + cred.devicePassword));
    }
    for (const auto& [name, value] : m_headers)
        addLine(name + ": " + value);
    // A large body goes out at once instead of waiting for "100 Continue".
    addLine("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (m_taskTime != 0)
        request["task_time"] = Json::UInt64(static_cast<uint64_t>(m_taskTime));

    const bool hasMembers = request.isObject() && request.size() > 0;
    const std::string body = hasMembers ? bodyText(request) : std::string();
    Exchange exchange;
    if (isFarewell)
        exchange.stopAsked = [this, cancelsBefore] { return m_cancels.load() != cancelsBefore; };
    else
        exchange.stopAsked = [this] { return m_canceled.load(); };
    exchange.handle = h;
    exchange.window = Delays::scaled(Delays::RestLowSpeedWindow);
    if (!noBody) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        exchange.bodySize = static_cast<curl_off_t>(body.size());
    }

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, noteHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    if (logEnabled()) {
        // The token never reaches the log; the device id tells requests apart.
        const std::string who = (!cred.deviceId.empty() && !cred.devicePassword.empty())
                                    ? cred.deviceId
                                    : std::string();
        const std::string loggedBody =
            hasMembers ? withoutLineEnd(jsonToCompactText(jsonMaskedForLog(request, m_logMasked)))
                       : std::string();
        logFormat(boost::format("[REQ] %1% [%3%] => %2%\n") % url % loggedBody % who);
    }

    CURLcode code = static_cast<CURLcode>(perform(h, exchange.stopAsked));
    if (code == CURLE_OPERATION_TIMEDOUT && !exchange.answerBegan) {
        curl_off_t requestStarted = 0;
        curl_off_t uploaded = 0;
        curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &requestStarted);
        curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        m_heldOut = requestStarted > 0 && uploaded >= exchange.bodySize;
    }
    if (exchange.stalled) {
        // Too slow counts as a time-out, as libcurl's own speed limit does.
        code = CURLE_OPERATION_TIMEDOUT;
        logFormat(boost::format("server failed: fewer than %1% bytes in %2% ms\n") %
                  Delays::RestLowSpeedBytes %
                  std::chrono::duration_cast<Delays::ms>(exchange.window).count());
        m_lastCurlCode = static_cast<int>(code);
        return ResultNoAnswer;
    }
    m_lastCurlCode = static_cast<int>(code);

    if (code != CURLE_OK) {
        std::string error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        std::string lower = error;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A proxy that refuses the tunnel of an https request ends the
        // transfer with its CONNECT answer, whose text names no proxy. Some
        // proxies (tinyproxy among them) refuse wrong credentials with 401
        // instead of 407; either way the request never got past the proxy.
        // A request with a body gets 407 and a reset before the body is read,
        // so that answer arrives as a failed transfer too.
        long connectStatus = 0;
        long answerStatus = 0;
        curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answerStatus);
        if (connectStatus == 407 || connectStatus == 401 || answerStatus == 407 ||
            (lower.find("proxy") != std::string::npos &&
             (lower.find("407") != std::string::npos ||
              lower.find("resolve") != std::string::npos))) {
            logText("proxy auth required\n");
            return ResultProxyAuthentication;
        }
        logFormat(boost::format("server failed: %1%\n") % curl_easy_strerror(code));
        return ResultNoAnswer;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const std::string& answer = exchange.answer;
    int result = static_cast<int>(status);
    bool parsed = false;
    if (status >= 200 && status <= 299 && !answer.empty()) {
        parsed = parseAnswer(answer, response);
        if (!parsed)
            result = ResultWrongProtocol;
    } else if (status == 407) {
        result = ResultProxyAuthentication;
    }
    if (logEnabled()) {
        // An answer that was parsed anyway is masked without parsing it again.
        const std::string logged =
            parsed && (response.isObject() || response.isArray())
                ? withoutLineEnd(jsonToCompactText(jsonMaskedForLog(response, m_logMasked)))
                : maskedBodyForLog(answer, m_logMasked);
        logFormat(boost::format("[RES] %1% (%3%) => %2%\n") % url % logged % status);
    }
    return result;
}

} // namespace Velkaro
