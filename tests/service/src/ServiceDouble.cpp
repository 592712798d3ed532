/*
 * Turns the whole test service into one request handler that several connection threads call at
 * once. The constructor wires each sub-API's routes into a shared router and registers reset steps
 * with the control API, so one control reset clears every store. Streamed PUTs of relayed files
 * are intercepted in openBody when their headers arrive, and handleStreamed finishes them. Every
 * other request passes through handle: control paths go straight to dispatch, and the rest are
 * logged and offered to the fault scripts. Raw-byte endpoints are then served, and anything left
 * goes to dispatch, which checks the API key, the credentials and the body.
 */
#include "ServiceDouble.h"

#include "AuthorizationHeader.h"
#include "FileListText.h"
#include "JsonText.h"
#include "ScriptedBody.h"

#include <chrono>

namespace ParceloraService {

namespace {

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

// Members are built in declaration order, and m_state, m_scripts and m_log come before m_control,
// so the references passed here are to objects that are already built.
ServiceDouble::ServiceDouble(std::string apiKey)
    : m_apiKey(std::move(apiKey)), m_control(m_state, m_scripts, m_log), m_auth(m_state),
      m_account(m_state, m_pictures)
{
    // Relayed bytes that arrive in the relay store wake anything in the transfer store that is
    // waiting for them.
    m_relayStore.setArrivalHook([this] { m_transfers.wake(); });
    m_control.addRoutes(m_router);
    m_auth.addRoutes(m_router);
    m_echo.addRoutes(m_router);
    m_account.addRoutes(m_router);
    // Each reset step runs when the control API resets, and clears a store that the control API
    // does not own itself.
    m_control.addResetStep([this] { m_pictures.clear(); });
    m_pushServer.addRoutes(m_router);
    m_deviceLists.addRoutes(m_router);
    m_nearbyApi.addRoutes(m_router);
    m_control.addResetStep([this] {
        m_pushChannels.clear();
        m_nearby.clear();
    });
    m_keyApi.addRoutes(m_router);
    m_transferServer.addRoutes(m_router);
    m_transferControl.addRoutes(m_router);
    m_control.addResetStep([this] { m_transfers.clear(); });
    m_keyPushApi.addRoutes(m_router);
    m_control.addResetStep([this] { m_pushedKeys.clear(); });
    m_linkSharingApi.addRoutes(m_router);
    // Key searches that the key API cannot answer are passed on to the link-sharing API.
    m_keyApi.setSearchFallback(
        [this](const ApiRequest& req) { return m_linkSharingApi.searchKey(req); });
    m_control.addResetStep([this] { m_linkSharing.clear(); });
    m_updateServer.addControlRoutes(m_router);
    m_analytics.addControlRoutes(m_router);
    m_conversionPing.addControlRoutes(m_router);
    m_control.addResetStep([this] {
        m_updateServer.clear();
        m_analytics.clear();
        m_conversionPing.clear();
    });
    // A finished download is news for the sender's push channel, once.
    m_transfers.setReceiveCompleteHook(
        [this](const std::string& key, const std::string& sender, const std::string& receiver) {
            // The push notification goes out only when markReceived returns true for this key and
            // receiver.
            if (m_pushedKeys.markReceived(key, receiver))
                m_pushChannels.notify(
                    sender, PushChannels::Notification{key, "peer_recv_completed", receiver});
        });
}

// The signal is triggered first so that scripted delays return at once, and then each component
// that can hold a request open releases it.
void ServiceDouble::shutdown()
{
    m_shutdown.trigger();
    m_scripts.shutdown();
    m_pushChannels.shutdown();
    m_transfers.shutdown();
    m_relayStore.shutdown();
}

// Only PUTs to relay paths are streamed, and every other request returns null and is read whole
// into memory before handle sees it.
std::shared_ptr<BodySink> ServiceDouble::openBody(const HttpRequest& head)
{
    if (head.method != "PUT" || !RelayApi::owns(head.path))
        return nullptr;
    // Recorded and scripted when its headers are in, as the body is not kept.
    m_log.record(head);
    // The script is taken here, at header time, because handleStreamed never takes it again.
    if (auto step = m_scripts.take(head.method, head.path)) {
        // A step that does not pass answers by itself, and its sink discards the upload while the
        // answer waits in the sink.
        if (!step->pass)
            return std::make_shared<ScriptedBody>(std::move(*step));
        // A passing step delays or holds the upload before any bytes are accepted, and if the
        // double stops first the request is dropped instead of stored.
        if (!waitOut(*step, head.path))
            return std::make_shared<ScriptedBody>(FaultScripts::Step{HttpResponse::dropped()});
    }
    return m_relayApi.openUpload(head);
}

// The delay runs first and then the hold, and a delay of 0 or less skips sleeping. A false result
// from either, whether because shutdown interrupted the sleep or because the scripts' hold failed,
// makes the caller drop the request.
bool ServiceDouble::waitOut(const FaultScripts::Step& step, const std::string& path)
{
    if (step.delayMs > 0 && !m_shutdown.sleepFor(std::chrono::milliseconds(step.delayMs)))
        return false;
    return !step.hold || m_scripts.hold(path);
}

HttpResponse ServiceDouble::handleStreamed(const HttpRequest& request)
{
    // The type of the sink set up by openBody tells a scripted upload apart from a real relay
    // upload.
    if (auto* scripted = dynamic_cast<ScriptedBody*>(request.sink.get())) {
        const FaultScripts::Step& step = scripted->step();
        // The step's delay and hold run only now, after the whole body has been read and
        // discarded.
        if (!waitOut(step, request.path))
            return HttpResponse::dropped();
        return step.response;
    }
    return m_relayApi.handle(request);
}

HttpResponse ServiceDouble::handle(const HttpRequest& request)
{
    // A request with a sink was already logged and scripted in openBody, so it skips both.
    if (request.sink)
        return handleStreamed(request);
    // Control calls are neither logged nor scripted, so tests can inspect and steer the double
    // without disturbing what they record.
    if (startsWith(request.path, ControlPrefix))
        return dispatch(request);

    m_log.record(request);
    if (auto step = m_scripts.take(request.method, request.path)) {
        // The wait comes before the pass check, so a passing step with a delay slows down a real
        // answer.
        if (!waitOut(*step, request.path))
            return HttpResponse::dropped();
        // A passing step falls through to normal handling below.
        if (!step->pass)
            return step->response;
    }
    // The picture storage takes raw bytes, not JSON, and no API key.
    if (startsWith(request.path, PictureStore::Prefix))
        return m_pictures.handle(request);
    // Relayed files and thumbnails are raw bytes without credentials too.
    if (RelayApi::owns(request.path))
        return m_relayApi.handle(request);
    if (ThumbnailApi::owns(request.path))
        return m_thumbnailApi.handle(request);
    // The update server, the analytics endpoint and the partner's pixel stand
    // beside the service: no API key, and bodies that are not JSON.
    if (UpdateServer::owns(request.path))
        return m_updateServer.handle(request);
    if (AnalyticsCollector::owns(request.path))
        return m_analytics.handle(request);
    if (ConversionPing::owns(request.path))
        return m_conversionPing.handle(request);
    // Everything not served as raw bytes above goes through the checks of the real API.
    return dispatch(request);
}

// Builds the caller from the Authorization header according to the route's access rule. Open
// routes never read the header. Optional routes accept a missing header as an anonymous caller.
// Basic routes reject Bearer headers, and Bearer routes reject Basic ones. For example, a Basic
// header on a Bearer route gives nullopt, which dispatch answers with 401.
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
        // Basic credentials must name a registered device with the matching password.
        if (access == Access::Bearer || !m_state.deviceMatches(header.deviceId, header.password))
            return std::nullopt;
        caller.scheme = Caller::Scheme::Basic;
        caller.deviceId = header.deviceId;
        return caller;
    case AuthorizationHeader::Kind::Bearer: {
        if (access == Access::Basic)
            return std::nullopt;
        // An unknown or expired token counts as no credentials.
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
    // Reached only if the header kind is outside the enumerators handled above.
    return std::nullopt;
}

HttpResponse ServiceDouble::dispatch(const HttpRequest& request)
{
    // Only paths under the API prefix need the key, so push and control paths are routed without
    // one.
    if (startsWith(request.path, ApiPrefix) && request.header("velkaro-key") != m_apiKey)
        return HttpResponse::error(403, "wrong_api_key");

    Router::Match match = m_router.find(request.method, request.path);
    if (!match.route) {
        // A path that exists under another method gets 405, and an unknown path gets 404.
        if (match.otherMethod)
            return HttpResponse::error(405, "method_not_allowed");
        return HttpResponse::error(404, "not_found", "no such path: " + request.path);
    }

    auto caller = identify(request, match.route->access);
    if (!caller)
        return HttpResponse::error(401, "unauthorized");

    Json::Value body;
    std::shared_ptr<std::vector<FileListText::File>> list;
    // An empty body leaves body as a null JSON value, so handlers must accept that.
    if (!request.body().empty()) {
        std::vector<FileListText::File> files;
        // Routes that declare a list member first try the file-list format. If that fails, the
        // same body is parsed as JSON.
        if (!match.route->listMember.empty() &&
            FileListText::read(request.body(), match.route->listMember, body, files)) {
            list = std::make_shared<std::vector<FileListText::File>>(std::move(files));
        } else {
            std::string error;
            if (!JsonText::parse(request.body(), body, error))
                return HttpResponse::error(400, "malformed_json", error);
            // Valid JSON that is not an object, such as an array or a number, is still rejected
            // with 400.
            if (!body.isObject())
                return HttpResponse::error(400, "malformed_json", "the body must be a JSON object");
        }
    }

    ApiRequest api{request, std::move(body), *caller, std::move(match.params), std::move(list)};
    return match.route->handler(api);
}

} // namespace ParceloraService
