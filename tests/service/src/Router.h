#pragma once

#include "ApiRequest.h"
#include "HttpResponse.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ParceloraService {

// Which credentials a route takes.
enum class Access
{
    // The Authorization header is not looked at.
    Open,
    // None is fine; one that is present must be valid.
    Optional,
    // A valid Basic or Bearer credential.
    AnyCredential,
    Basic,
    Bearer
};

// Maps a method and a path to a handler. Patterns are matched segment by
// segment; a "{name}" segment matches any one segment and hands its decoded
// text to the handler as params[name].
class Router
{
public:
    using Handler = std::function<HttpResponse(const ApiRequest&)>;

    struct Route
    {
        // "*" takes every method.
        std::string method;
        std::vector<std::string> segments;
        Access access = Access::Open;
        Handler handler;
        // A body member that may hold a long file list: read without a tree
        // when it has the common shape (FileListText).
        std::string listMember;
    };

    struct Match
    {
        const Route* route = nullptr;
        std::map<std::string, std::string> params;
        // The path exists, but not for this method.
        bool otherMethod = false;
    };

    void add(const std::string& method, const std::string& pattern, Access access, Handler handler,
             const std::string& listMember = std::string());
    Match find(const std::string& method, const std::string& path) const;

private:
    static std::vector<std::string> split(const std::string& path);
    static bool matches(const Route& route, const std::vector<std::string>& segments,
                        std::map<std::string, std::string>& params);

    std::vector<Route> m_routes;
};

} // namespace ParceloraService
