#pragma once

#include "AuthApi.h"
#include "ControlApi.h"
#include "EchoApi.h"
#include "FaultScripts.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "RequestLog.h"
#include "Router.h"
#include "ShutdownSignal.h"
#include "State.h"

#include <optional>
#include <string>

namespace ParceloraService {

// The whole service as one request handler. Every request outside the control
// area is recorded, then offered to the fault scripts, then checked the way the
// real service checks it (API key, credentials, body) and routed.
class ServiceDouble
{
public:
    static constexpr const char* DefaultApiKey = "5f0c3e9a7d2b4c18a6e1f47b9d03c2e8";
    static constexpr const char* ApiPrefix = "/api/v1/";
    static constexpr const char* PushPrefix = "/push/v1/";
    static constexpr const char* ControlPrefix = "/control/";

    explicit ServiceDouble(std::string apiKey);

    // Called on the server's connection threads, any number at once.
    HttpResponse handle(const HttpRequest& request);
    // Releases every request held open, so the server can stop.
    void shutdown();

private:
    HttpResponse dispatch(const HttpRequest& request);
    std::optional<Caller> identify(const HttpRequest& request, Access access) const;

    std::string m_apiKey;
    State m_state;
    FaultScripts m_scripts;
    RequestLog m_log;
    ShutdownSignal m_shutdown;
    Router m_router;
    ControlApi m_control;
    AuthApi m_auth;
    EchoApi m_echo;
};

} // namespace ParceloraService
