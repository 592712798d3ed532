/*
 * Matches requests against routes in the order they were added. split turns a path into segments,
 * matches compares a route's segments and collects placeholder values, and find returns the first
 * route that fits both path and method. When the path fits only under another method, find notes
 * that instead.
 */
#include "Router.h"

#include "UrlCodec.h"

namespace ParceloraService {

std::vector<std::string> Router::split(const std::string& path)
{
    std::vector<std::string> out;
    // One leading slash is skipped: "/a/b" gives a and b, "/" gives one empty segment, and "a/"
    // ends with an empty one.
    size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    for (;;) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

void Router::add(const std::string& method, const std::string& pattern, Access access,
                 Handler handler, const std::string& listMember)
{
    m_routes.push_back(Route{method, split(pattern), access, std::move(handler), listMember});
}

bool Router::matches(const Route& route, const std::vector<std::string>& segments,
                     std::map<std::string, std::string>& params)
{
    if (route.segments.size() != segments.size())
        return false;
    std::map<std::string, std::string> found;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& p = route.segments[i];
        // A placeholder needs more than its braces, so "{}" is matched literally; it never matches
        // an empty segment.
        if (p.size() > 2 && p.front() == '{' && p.back() == '}') {
            if (segments[i].empty())
                return false;
            found[p.substr(1, p.size() - 2)] = UrlCodec::decode(segments[i], false);
        } else if (p != segments[i]) {
            return false;
        }
    }
    // params is written only on a full match.
    params = std::move(found);
    return true;
}

Router::Match Router::find(const std::string& method, const std::string& path) const
{
    Match match;
    auto segments = split(path);
    for (const auto& route : m_routes) {
        std::map<std::string, std::string> params;
        if (!matches(route, segments, params))
            continue;
        // The path fits but the method does not: this is noted, and the search goes on in case a
        // later route takes the method.
        if (route.method != "*" && route.method != method) {
            match.otherMethod = true;
            continue;
        }
        match.route = &route;
        match.params = std::move(params);
        // Cleared because an earlier route may have set it.
        match.otherMethod = false;
        return match;
    }
    return match;
}

} // namespace ParceloraService
