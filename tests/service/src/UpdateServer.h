#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <json/value.h>

#include <mutex>
#include <string>

namespace ParceloraService {

class Router;

// The update server: "GET /update/version.php?version=..." answers the small
// XML document the client and the updater read (Version, NeedToBeUpdated,
// Location). The document is the same whatever version asks; tests set it
// through the control endpoint. The double serves no installer: by default
// the document names no Location, so it offers nothing the updater could
// fetch.
class UpdateServer
{
public:
    static constexpr const char* Prefix = "/update/";
    static constexpr const char* DocumentPath = "/update/version.php";
    static constexpr const char* DefaultVersion = "3.5.17";
    static constexpr const char* DefaultNeedToBeUpdated = "no";

    static bool owns(const std::string& path);
    HttpResponse handle(const HttpRequest& request) const;

    // "GET /control/update" and "POST /control/update".
    void addControlRoutes(Router& router);
    void clear();

private:
    Json::Value toJson() const;
    std::string document() const;

    mutable std::mutex m_mutex;
    std::string m_version = DefaultVersion;
    std::string m_needToBeUpdated = DefaultNeedToBeUpdated;
    // Empty: no Location element.
    std::string m_location;
};

} // namespace ParceloraService
