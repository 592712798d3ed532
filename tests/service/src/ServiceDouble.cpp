#include "ServiceDouble.h"

#include "AuthorizationHeader.h"
#include "JsonText.h"

#include <chrono>

namespace ParceloraService {

namespace {

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

ServiceDouble::ServiceDouble(std::string apiKey)
    : m_apiKey(std::move(apiKey)), m_control(m_state, m_scripts, m_log), m_auth(m_state)
{
    m_control.addRoutes(m_router);
    m_auth.addRoutes(m_router);
    m_echo.addRoutes(m_router);
}

void ServiceDouble::shutdown()
{
    m_shutdown.trigger();
}

HttpResponse ServiceDouble::handle(const HttpRequest& request)
{
    if (startsWith(request.path, ControlPrefix))
        return dispatch(request);

    m_log.record(request);
    if (auto step = m_scripts.take(request.method, request.path)) {
        if (step->delayMs > 0 && !m_shutdown.sleepFor(std::chrono::milliseconds(step->delayMs)))
            return HttpResponse::dropped();
        if (!step->pass)
            return step->response;
    }
    return dispatch(request);
}

std::optional<Caller> ServiceDouble::identify(const HttpRequest& request, Access access) const
{
    Caller caller;
    if (access == Access::Open)
        return caller;

    auto header = AuthorizationHeader::parse(request.hasHeader("authorization"),
                                             request.header("authorization"));
    switch (header.kind) {
    case AuthorizationHeader::Kind::Absent:
        if (access == Access::Optional)
            return caller;
        return std::nullopt;
    case AuthorizationHeader::Kind::Malformed:
        return std::nullopt;
    case AuthorizationHeader::Kind::Basic:
        if (access == Access::Bearer || !m_state.deviceMatches(header.deviceId, header.password))
            return std::nullopt;
        caller.scheme = Caller::Scheme::Basic;
        caller.deviceId = header.deviceId;
        return caller;
    case AuthorizationHeader::Kind::Bearer: {
        if (access == Access::Basic)
            return std::nullopt;
        auto token = m_state.validToken(header.token);
        if (!token)
            return std::nullopt;
        caller.scheme = Caller::Scheme::Bearer;
        caller.deviceId = token->deviceId;
        caller.userId = token->userId;
        caller.token = token->value;
        return caller;
    }
    }
    return std::nullopt;
}

HttpResponse ServiceDouble::dispatch(const HttpRequest& request)
{
    if (startsWith(request.path, ApiPrefix) && request.header("velkaro-key") != m_apiKey)
        return HttpResponse::error(403, "wrong_api_key");

    Router::Match match = m_router.find(request.method, request.path);
    if (!match.route) {
        if (match.otherMethod)
            return HttpResponse::error(405, "method_not_allowed");
        return HttpResponse::error(404, "not_found", "no such path: " + request.path);
    }

    auto caller = identify(request, match.route->access);
    if (!caller)
        return HttpResponse::error(401, "unauthorized");

    Json::Value body;
    if (!request.body.empty()) {
        std::string error;
        if (!JsonText::parse(request.body, body, error))
            return HttpResponse::error(400, "malformed_json", error);
        if (!body.isObject())
            return HttpResponse::error(400, "malformed_json", "the body must be a JSON object");
    }

    ApiRequest api{request, std::move(body), *caller, std::move(match.params)};
    return match.route->handler(api);
}

} // namespace ParceloraService
