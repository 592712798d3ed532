#pragma once

#include "AccountApi.h"
#include "AnalyticsCollector.h"
#include "AuthApi.h"
#include "ControlApi.h"
#include "ConversionPing.h"
#include "DeviceDirectory.h"
#include "DeviceListApi.h"
#include "EchoApi.h"
#include "FaultScripts.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "KeyApi.h"
#include "KeyPushApi.h"
#include "LinkSharingApi.h"
#include "LinkSharingStore.h"
#include "NearbyApi.h"
#include "NearbyRegistry.h"
#include "PictureStore.h"
#include "PushChannels.h"
#include "PushServerApi.h"
#include "PushedKeys.h"
#include "RelayApi.h"
#include "RelayStore.h"
#include "RequestLog.h"
#include "Router.h"
#include "ShutdownSignal.h"
#include "State.h"
#include "ThumbnailApi.h"
#include "TransferControlApi.h"
#include "TransferServer.h"
#include "TransferStore.h"
#include "UpdateServer.h"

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

    // Which address direct-route file URLs name (before the first request).
    void setDirectAddress(TransferSession::DirectAddress address)
    {
        m_transfers.setDirectAddress(address);
    }

    // Called on the server's connection threads, any number at once.
    HttpResponse handle(const HttpRequest& request);
    // Releases every request held open, so the server can stop.
    void shutdown();
    // Where the body of a request goes when it must not be held in memory
    // (PUTs of relayed files); null for every other request.
    std::shared_ptr<BodySink> openBody(const HttpRequest& head);

private:
    HttpResponse dispatch(const HttpRequest& request);
    HttpResponse handleStreamed(const HttpRequest& request);
    // A scripted step's delay and hold; false when the double stops first.
    bool waitOut(const FaultScripts::Step& step, const std::string& path);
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
    PictureStore m_pictures;
    AccountApi m_account;
    PushChannels m_pushChannels;
    PushServerApi m_pushServer{m_pushChannels};
    NearbyRegistry m_nearby;
    DeviceDirectory m_deviceDirectory{m_state, m_pictures};
    DeviceListApi m_deviceLists{m_deviceDirectory};
    NearbyApi m_nearbyApi{m_nearby, m_deviceDirectory};
    RelayStore m_relayStore;
    TransferStore m_transfers{m_relayStore};
    KeyApi m_keyApi{m_transfers};
    TransferServer m_transferServer{m_transfers};
    RelayApi m_relayApi{m_relayStore};
    ThumbnailApi m_thumbnailApi{m_transfers};
    TransferControlApi m_transferControl{m_transfers, m_relayStore};
    PushedKeys m_pushedKeys;
    KeyPushApi m_keyPushApi{m_transfers, m_pushedKeys, m_pushChannels, m_deviceDirectory};
    LinkSharingStore m_linkSharing;
    LinkSharingApi m_linkSharingApi{m_linkSharing};
    UpdateServer m_updateServer;
    AnalyticsCollector m_analytics;
    ConversionPing m_conversionPing;
};

} // namespace ParceloraService
