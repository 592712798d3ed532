#pragma once

#include "ChildProcess.h"
#include "TestDelays.h"

#include <json/value.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ParceloraTest {

// Starts the service double (parcelora-testservice) on a free loopback port for
// the lifetime of the object and drives its control endpoint. Control calls
// that the double refuses throw std::runtime_error, which fails the test.
class TestService
{
public:
    static constexpr const char* DefaultApiKey = "5f0c3e9a7d2b4c18a6e1f47b9d03c2e8";

    explicit TestService(const std::vector<std::string>& extraArgs = {},
                         const ChildProcess::Env& extraEnv = {});
    ~TestService();

    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // "http://127.0.0.1:PORT" (or the address given with "--listen"), no
    // trailing slash.
    const std::string& baseUrl() const { return m_baseUrl; }
    std::string apiUrl() const { return m_baseUrl + "/api/v1/"; }
    std::string pushUrl() const { return m_baseUrl + "/push/v1/"; }
    // The double's transfer server, as keys name it ("server"); the state
    // URLs are this plus "send" or "recv".
    std::string transferUrl() const { return m_baseUrl + "/transfer/ts1/"; }
    const std::string& apiKey() const { return m_apiKey; }

    // Queues scripted answers for a path (see tests/service/README.md).
    void script(const std::string& path, const Json::Value& responses,
                const std::string& method = std::string(), bool repeatLast = false);
    // The recorded requests to a path, or all of them.
    Json::Value requests(const std::string& path = std::string());
    // The JSON body of the last request to a path; null when there was none
    // or it is not JSON.
    Json::Value lastRequestBody(const std::string& path);
    // Waits until at least count requests to the path (all paths when empty)
    // have been recorded; false when the time-out passed first.
    bool waitForRequests(const std::string& path, size_t count,
                         std::chrono::milliseconds timeout = TestDelays::Deadline);
    // Lets the requests held on a path by a "hold" step go on; returns how
    // many were released. With atLeast above 0 it goes on releasing, as held
    // requests arrive, until that many were or the time-out passed.
    int releaseHeld(const std::string& path, int atLeast = 0,
                    std::chrono::milliseconds timeout = TestDelays::Deadline);
    void reset();
    void addUser(const std::string& userId, const std::string& password);
    void addDevice(const std::string& deviceId, const std::string& password);
    // Expires every token, or only the given one.
    void expireTokens(const std::string& token = std::string());
    Json::Value state();

    // The outside endpoints (see "Update document, analytics hits and
    // conversion pings" in tests/service/README.md).
    // One analytics hit: its fields, decoded, in the order they came.
    using HitFields = std::vector<std::pair<std::string, std::string>>;
    // The hits the collection endpoint took, oldest first.
    std::vector<HitFields> analyticsHits();

    // Keys and transfers (see "Keys and transfers" in tests/service/README.md).
    // {"keys": {...}, "default_policy": {...}}.
    Json::Value transfers();
    // The transfer of a key on a channel ("primary" or "direct"); null while
    // nobody has exchanged on it.
    Json::Value transfer(const std::string& key, const std::string& channel = "primary");
    // Waits until the condition holds for transfers(); false when the
    // time-out passed first.
    bool waitForTransfers(const std::function<bool(const Json::Value&)>& condition,
                          std::chrono::milliseconds timeout = TestDelays::Deadline);
    // Expires every live key, or only the given one, now.
    void expireKeys(const std::string& key = std::string());
    // Changes the policy of a key, or the default one when key is empty, with
    // the members of changes ("route", "passive_side", "parallel",
    // "parallel_number", "no_retry"). Returns the resulting policy.
    Json::Value setTransferPolicy(const Json::Value& changes,
                                  const std::string& key = std::string());

    // Any control call: method, a path below "/control/" (with or without that
    // prefix) and a JSON body (null sends none). Returns the parsed answer.
    Json::Value control(const std::string& method, const std::string& path,
                        const Json::Value& body = Json::Value());

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_baseUrl;
    std::string m_apiKey = DefaultApiKey;
};

} // namespace ParceloraTest
