#include "velkaro/rest/ServerInfo.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/rest/ProxyStep.h"
#include "velkaro/rest/TlsSettings.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace Velkaro {

namespace {
struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t collectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

int abortWhenCanceled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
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
}

int ServerInfo::request(const std::string& url, Json::Value& request, Json::Value& response,
                        bool noBody)
{
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return ResultNoHandle;

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    TlsSettings::apply(h);
    if (m_timeout >= 1)
        curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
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
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    if (m_taskTime != 0)
        request["task_time"] = Json::UInt64(static_cast<uint64_t>(m_taskTime));

    const bool hasMembers = request.isObject() && !request.getMemberNames().empty();
    const std::string body = hasMembers ? jsonToCompactText(request) : std::string();
    if (!noBody) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    }

    std::string answer;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, abortWhenCanceled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &m_canceled);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    // The token never reaches the log; the device id tells requests apart.
    const std::string who =
        (!cred.deviceId.empty() && !cred.devicePassword.empty()) ? cred.deviceId : std::string();
    std::string loggedBody =
        hasMembers ? jsonToCompactText(jsonMaskedForLog(request, m_logMasked)) : "";
    if (!loggedBody.empty())
        loggedBody.pop_back();
    logFormat(boost::format("[REQ] %1% [%3%] => %2%\n") % url % loggedBody % who);

    // A cancel that came before the transfer started is not lost: the
    // progress callback would only see it once data moves.
    CURLcode code = m_canceled.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(h);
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
    logFormat(boost::format("[RES] %1% (%3%) => %2%\n") % url %
              maskedBodyForLog(answer, m_logMasked) % status);

    int result = static_cast<int>(status);
    if (status >= 200 && status <= 299 && !answer.empty()) {
        if (!jsonParse(answer, response))
            result = ResultWrongProtocol;
    } else if (status == 407) {
        result = ResultProxyAuthentication;
    }
    return result;
}

} // namespace Velkaro
