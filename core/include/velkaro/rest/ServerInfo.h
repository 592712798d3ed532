#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

class DeviceCredential;

namespace Velkaro {

// One JSON request to the service's API server: identification headers, the
// API key, the device's or user's credentials, optionally through the system
// proxy. Used by one thread at a time; cancel() may come from any thread.
class ServerInfo
{
public:
    // Results of request() besides the HTTP status.
    enum Result
    {
        ResultNoHandle = 0,
        ResultNoAnswer = -1,
        ResultWrongProtocol = -2,
        ResultProxyAuthentication = -3,
    };

    ServerInfo();
    virtual ~ServerInfo();

    ServerInfo(const ServerInfo&) = delete;
    ServerInfo& operator=(const ServerInfo&) = delete;

    void setApiKey(const std::string& key);
    void setCredential(DeviceCredential* credential);
    DeviceCredential* credential() const { return m_credential; }
    // Stores both and switches the proxy on.
    void setProxyCredentials(const std::string& user, const std::string& password);
    void setTaskTime(int64_t milliseconds);
    void setTimeout(int seconds);
    void addHeader(const std::string& name, const std::string& value);
    // Members whose values this client's log lines hide besides the usual
    // secrets (for example values that authorise a partner's download).
    void maskInLog(const std::string& member);

    // Aborts the running request at once (its connection is closed before
    // cancel returns or right after) and every later one until resetCancel();
    // a farewell is stopped only by a cancel that comes while it runs.
    void cancel();
    bool isCanceled() const { return m_canceled.load(); }
    // Called when the owning task starts again.
    void resetCancel() { m_canceled.store(false); }

    int lastCurlCode() const { return m_lastCurlCode; }
    // The last request went out whole and its time limit ran out before any
    // of the answer came: the server held it (a long poll with no news), it
    // was not slow.
    bool lastHeldOut() const { return m_heldOut; }

    // POST (or GET with noBody) of the request object; returns the HTTP status
    // or a Result. The response is written only for a 2xx answer with a body.
    // A non-zero task time is written into the request as "task_time".
    // Every request has a time limit (the one of setTimeout, else the
    // ordinary one of Delays) and must keep moving while its body goes out or
    // its answer comes in; only the wait for the answer to begin may last.
    int request(const std::string& url, Json::Value& request, Json::Value& response, bool noBody);

    // The one request a canceled client still makes, to tell the server that
    // it stops: a POST of the request object, as request() makes it. The
    // cancels that came before it do not stop it, one that comes while it
    // runs does, and it has a short time limit of its own
    // (Delays::FarewellLimit), so that whoever waits for the client to end
    // waits seconds whatever the server does. The cancel flag stays as it is.
    int farewell(const std::string& url, Json::Value& request, Json::Value& response);

    // Further members, as JSON text (",\"name\":value" each), that the bodies
    // of the requests to come end with, until set again (empty: none): a
    // long list goes out without ever being a tree.
    void setBodyTail(std::string members) { m_bodyTail.swap(members); }

protected:
    // The body text of a request with members, and the reading of a 2xx
    // answer's body (false when it is no JSON). A record that exchanges very
    // long lists keeps them out of the JSON trees.
    virtual std::string bodyText(const Json::Value& request);
    virtual bool parseAnswer(const std::string& body, Json::Value& response);

    bool useProxy() const { return m_useProxy; }
    const std::string& proxyUser() const { return m_proxyUser; }
    const std::string& proxyPassword() const { return m_proxyPassword; }

private:
    int send(const std::string& url, Json::Value& request, Json::Value& response, bool noBody,
             bool isFarewell);
    // Runs the prepared easy handle until it ends or stopAsked says so;
    // returns libcurl's result.
    int perform(void* easy, const std::function<bool()>& stopAsked);

    DeviceCredential* m_credential = nullptr;
    std::atomic<bool> m_canceled{false};
    // Every cancel counts, also one that finds the flag set already: a
    // farewell tells those that came while it ran from those before it.
    std::atomic<unsigned> m_cancels{0};
    // The multi handle of the running request, which a cancel wakes from its
    // wait; guarded by m_wakeMutex.
    std::mutex m_wakeMutex;
    void* m_waiting = nullptr;
    bool m_useProxy = false;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::string m_apiKey;
    int64_t m_taskTime = 0;
    int m_timeout = 0;
    std::map<std::string, std::string> m_headers;
    std::set<std::string> m_logMasked;
    std::string m_bodyTail;
    int m_lastCurlCode = 0;
    bool m_heldOut = false;
};

} // namespace Velkaro
