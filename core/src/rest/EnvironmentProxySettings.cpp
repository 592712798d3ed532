/*
 * Builds a proxy configuration from the http_proxy, https_proxy and no_proxy environment
 * variables. The lower-case name is preferred, with a fallback to the upper-case one. The comma
 * list in no_proxy becomes a semicolon list in which every host name appears both bare and with a
 * leading dot. discover never finds anything.
 */
#include "velkaro/rest/EnvironmentProxySettings.h"

#include <boost/algorithm/string/trim.hpp>

#include <cctype>
#include <cstdlib>

namespace Velkaro {

namespace {

std::string environment(const char* lower, const char* upper)
{
    const char* value = std::getenv(lower);
    // An empty lower-case value counts as unset.
    if (!value || !*value)
        value = std::getenv(upper);
    return value ? std::string(value) : std::string();
}

// Addresses, ranges and wildcards keep their form; only names get the
// subdomain entry added.
bool isName(const std::string& entry)
{
    for (char c : entry) {
        if (c == '*' || c == ':' || c == '/')
            return false;
    }
    bool allDigits = true;
    for (char c : entry) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.')
            allDigits = false;
    }
    return !allDigits;
}

} // namespace

bool EnvironmentProxySettings::userConfig(ProxyConfig& config) const
{
    config = ProxyConfig();
    config.httpProxy = environment("http_proxy", "HTTP_PROXY");
    config.httpsProxy = environment("https_proxy", "HTTPS_PROXY");
    config.bypass = bypassFromNoProxy(environment("no_proxy", "NO_PROXY"));
    return true;
}

bool EnvironmentProxySettings::discover(const std::string&, const std::string&, ProxyLookup&) const
{
    return false;
}

std::string EnvironmentProxySettings::bypassFromNoProxy(const std::string& noProxy)
{
    std::string result;
    auto add = [&result](const std::string& entry) {
        if (!result.empty())
            result += ";";
        result += entry;
    };
    std::size_t begin = 0;
    // The "<=" lets the text after the last comma be read; an empty string gives one empty entry
    // and an empty result.
    while (begin <= noProxy.size()) {
        std::size_t comma = noProxy.find(',', begin);
        if (comma == std::string::npos)
            comma = noProxy.size();
        std::string entry = boost::algorithm::trim_copy(noProxy.substr(begin, comma - begin));
        begin = comma + 1;
        if (entry.empty())
            continue;
        if (entry[0] == '.' && entry.size() > 1 && isName(entry.substr(1))) {
            add(entry.substr(1));
            add(entry);
        } else if (isName(entry)) {
            add(entry);
            add("." + entry);
        } else {
            add(entry);
        }
    }
    return result;
}

} // namespace Velkaro
