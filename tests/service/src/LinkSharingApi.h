#pragma once

#include "ApiRequest.h"
#include "HttpResponse.h"

#include <optional>

namespace ParceloraService {

class LinkSharingStore;
class Router;

// The partner cloud's link-sharing server: device registration ("/register"),
// the access-token refresh ("/auth/v1/login"), the share listing
// ("/download/KEY") and the shared files themselves. The client builds the
// first three paths on the server's root, so they live there; the files, the
// terms text and the control calls live under "/linksharing/" and
// "/control/linksharing". The partner's own headers ("Authorization" with the
// link's authorization, "Uid", "Refresh-Token", "Access-Token") are its
// credentials; the service's API key and credentials mean nothing here.
class LinkSharingApi
{
public:
    static constexpr const char* FilePrefix = "/linksharing/files/";
    static constexpr const char* TermsPath = "/linksharing/terms";

    explicit LinkSharingApi(LinkSharingStore& store) : m_store(store) {}

    void addRoutes(Router& router);
    // The service's "key/search" answer for a link-sharing key; nothing when
    // the key belongs to no link.
    std::optional<HttpResponse> searchKey(const ApiRequest& req) const;

private:
    HttpResponse registerDevice(const ApiRequest& req);
    HttpResponse refresh(const ApiRequest& req);
    HttpResponse listing(const ApiRequest& req);
    HttpResponse file(const ApiRequest& req) const;
    HttpResponse createLink(const ApiRequest& req);
    HttpResponse expireTokens(const ApiRequest& req);

    LinkSharingStore& m_store;
};

} // namespace ParceloraService
