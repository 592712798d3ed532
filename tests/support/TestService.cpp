/*
 * Drives the parcelora-testservice double from tests. The constructor starts it as a child process
 * and waits for the line giving its base URL. Every other method is a request to its control
 * endpoints through control(), which sends JSON, demands status 200 and parses a JSON answer. The
 * wait helpers repeat a control call until their condition holds or the timeout passes.
 */
#include "TestService.h"

#include "TestEnvironment.h"
#include "WaitUntil.h"

#include <curl/curl.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace ParceloraTest {

namespace {

// The double's one ready line: its base URL, on 127.0.0.1 or the address it
// was told to listen on.
constexpr const char* ReadyPrefix = "http://";

// Deleter that lets unique_ptr free each libcurl handle, header list or escaped string with the
// matching libcurl call.
struct CurlFree
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(char* s) const { curl_free(s); }
};

// Appends each chunk to the std::string given as WRITEDATA and reports every byte taken, since a
// smaller count makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* sink)
{
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

// Percent-escapes text for a query string, giving an empty string when libcurl returns null.
std::string urlEncode(CURL* curl, const std::string& text)
{
    std::unique_ptr<char, CurlFree> escaped(
        curl_easy_escape(curl, text.data(), static_cast<int>(text.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

} // namespace

TestService::TestService(const std::vector<std::string>& extraArgs,
                         const ChildProcess::Env& extraEnv)
{
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_ALL); });

    // Takes the value after --api-key; the i + 1 bound skips a trailing --api-key that has no
    // value.
    for (size_t i = 0; i + 1 < extraArgs.size(); ++i) {
        if (extraArgs[i] == "--api-key")
            m_apiKey = extraArgs[i + 1];
    }
    m_process = std::make_unique<ChildProcess>(TestEnvironment::binDir() + "/parcelora-testservice",
                                               extraArgs, extraEnv);
    auto line =
        m_process->waitForLine([](const std::string& l) { return l.rfind(ReadyPrefix, 0) == 0; });
    if (!line)
        throw std::runtime_error("parcelora-testservice did not start: " + m_process->stderrText());
    m_baseUrl = *line;
}

TestService::~TestService() = default;

Json::Value TestService::control(const std::string& method, const std::string& path,
                                 const Json::Value& body)
{
    // Strips leading slashes and adds control/ only once, so "/script" and "control/script" both
    // become base/control/script.
    size_t start = path.find_first_not_of('/');
    std::string relative = start == std::string::npos ? std::string() : path.substr(start);
    if (relative.rfind("control/", 0) != 0)
        relative = "control/" + relative;
    const std::string url = m_baseUrl + "/" + relative;

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("curl_easy_init failed");
    std::string payload;
    std::unique_ptr<curl_slist, CurlFree> headers;
    // A non-null body goes out as compact JSON. payload and headers must outlive
    // curl_easy_perform, because libcurl reads them in place.
    if (!body.isNull()) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        payload = Json::writeString(writer, body);
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    } else if (method == "POST") {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, "");
    }
    std::string answer;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    // The * wildcard stops any proxy variable a test sets from rerouting control traffic.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
    CURLcode rc = curl_easy_perform(curl.get());
    if (rc != CURLE_OK)
        throw std::runtime_error("control " + method + " " + path + ": " + curl_easy_strerror(rc));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Any status other than 200 throws with the answer's text, so an error body never reaches
    // callers as data.
    if (status != 200)
        throw std::runtime_error("control " + method + " " + path + " answered " +
                                 std::to_string(status) + ": " + answer);

    Json::Value parsed;
    // An empty answer yields a null Json::Value rather than a parse error.
    if (!answer.empty()) {
        Json::CharReaderBuilder reader;
        std::string errors;
        std::unique_ptr<Json::CharReader> r(reader.newCharReader());
        if (!r->parse(answer.data(), answer.data() + answer.size(), &parsed, &errors))
            throw std::runtime_error("control " + path + " answered no JSON: " + answer);
    }
    return parsed;
}

void TestService::script(const std::string& path, const Json::Value& responses,
                         const std::string& method, bool repeatLast)
{
    Json::Value entry(Json::objectValue);
    entry["path"] = path;
    if (!method.empty())
        entry["method"] = method;
    entry["responses"] = responses;
    entry["repeat_last"] = repeatLast;
    control("POST", "script", entry);
}

Json::Value TestService::requests(const std::string& path)
{
    // With an empty path no query is sent; otherwise the path is escaped into ?path=.
    std::string query;
    if (!path.empty()) {
        std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
        query = "?path=" + urlEncode(curl.get(), path);
    }
    return control("GET", "requests" + query);
}

Json::Value TestService::lastRequestBody(const std::string& path)
{
    const Json::Value recorded = requests(path);
    Json::Value body;
    // Parses the body of the last recorded request as JSON; no request at all, or an unparsable
    // body, gives a null value.
    if (recorded.empty())
        return body;
    std::istringstream text(recorded[recorded.size() - 1]["body"].asString());
    if (!Json::parseFromStream(Json::CharReaderBuilder(), text, &body, nullptr))
        return Json::Value();
    return body;
}

bool TestService::waitForRequests(const std::string& path, size_t count,
                                  std::chrono::milliseconds timeout)
{
    // The double records a request when it has arrived whole.
    return waitUntil([&] { return requests(path).size() >= count; }, timeout);
}

int TestService::releaseHeld(const std::string& path, int atLeast,
                             std::chrono::milliseconds timeout)
{
    Json::Value body(Json::objectValue);
    body["path"] = path;
    // A request is recorded a moment before it starts to wait; one that was
    // not waiting yet is released by a later call.
    int released = 0;
    // Each check posts one release and adds the count the double reports, so the counts add up
    // across checks. For atLeast 2, answers of 1, then 0, then 1 end at 2. The sum is returned
    // even when the timeout comes first.
    waitUntil(
        [&] {
            released += control("POST", "script/release", body)["released"].asInt();
            return released >= atLeast;
        },
        timeout);
    return released;
}

void TestService::reset()
{
    control("POST", "reset");
}

void TestService::addUser(const std::string& userId, const std::string& password)
{
    Json::Value body(Json::objectValue);
    body["user_id"] = userId;
    body["password"] = password;
    control("POST", "users", body);
}

void TestService::addDevice(const std::string& deviceId, const std::string& password)
{
    Json::Value body(Json::objectValue);
    body["device_id"] = deviceId;
    body["password"] = password;
    control("POST", "devices", body);
}

void TestService::expireTokens(const std::string& token)
{
    Json::Value body(Json::objectValue);
    // An empty token sends an empty object, leaving the choice of tokens to the double.
    if (!token.empty())
        body["token"] = token;
    control("POST", "tokens/expire", body);
}

Json::Value TestService::state()
{
    return control("GET", "state");
}

std::vector<TestService::HitFields> TestService::analyticsHits()
{
    std::vector<HitFields> hits;
    for (const Json::Value& hit : control("GET", "analytics")) {
        HitFields fields;
        // Each field arrives as a [name, value] pair and is kept in order as a string pair.
        for (const Json::Value& pair : hit["fields"])
            fields.emplace_back(pair[0].asString(), pair[1].asString());
        hits.push_back(std::move(fields));
    }
    return hits;
}

Json::Value TestService::transfers()
{
    return control("GET", "transfers");
}

Json::Value TestService::transfer(const std::string& key, const std::string& channel)
{
    // A key or channel missing from the snapshot yields a null value.
    return transfers()["keys"][key]["channels"][channel];
}

bool TestService::waitForTransfers(const std::function<bool(const Json::Value&)>& condition,
                                   std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return condition(transfers()); }, timeout);
}

void TestService::expireKeys(const std::string& key)
{
    Json::Value body(Json::objectValue);
    if (!key.empty())
        body["key"] = key;
    control("POST", "keys/expire", body);
}

Json::Value TestService::setTransferPolicy(const Json::Value& changes, const std::string& key)
{
    // A non-object changes is replaced by an empty object, so key can still be sent on its own.
    Json::Value body = changes.isObject() ? changes : Json::Value(Json::objectValue);
    if (!key.empty())
        body["key"] = key;
    return control("POST", "transfer-policy", body);
}

} // namespace ParceloraTest
