/*
 * Chooses the proxy for a URL from ProxySettings. detect tries automatic discovery when the user
 * configuration is missing or asks for it. Otherwise it takes the manual HTTP or HTTPS proxy and
 * drops it when the URL matches the bypass list. proxyString then adds percent-encoded
 * credentials. A bypass entry may be "<local>", a leading-dot suffix, a wildcard pattern or a
 * dotted IPv4 network, each with an optional ":port".
 */
#include "velkaro/rest/WindowsProxyUtil.h"

#include "velkaro/rest/HostAddress.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Velkaro {

namespace {

// Percent-encodes everything but RFC 3986's unreserved characters, so that
// ":" and "@" in a user name or password cannot end the userinfo early.
std::string escapeUserInfo(const char* text)
{
    // Escaped bytes become '%' and two uppercase hex digits, so ':' (0x3A) becomes "%3A" and '@'
    // (0x40) becomes "%40".
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (std::isalnum(*p) || *p == '-' || *p == '.' || *p == '_' || *p == '~') {
            out += static_cast<char>(*p);
        } else {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 0x0F];
        }
    }
    return out;
}

bool isSpace(char c)
{
    // The cast keeps negative char values out of isspace's domain.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A bypass entry that stands for every host name without a dot.
constexpr char LocalEntry[] = "<local>";

} // namespace

WindowsProxyUtil::WindowsProxyUtil() : m_settings(ProxySettings::current()) {}

// A null settings pointer falls back to the current system settings.
WindowsProxyUtil::WindowsProxyUtil(std::shared_ptr<const ProxySettings> settings)
    : m_settings(settings ? std::move(settings) : ProxySettings::current())
{
}

bool WindowsProxyUtil::detect(const char* url)
{
    const std::string target = url ? url : "";
    ProxyConfig config;
    const bool haveConfig = m_settings->userConfig(config);
    if (!haveConfig)
        config = ProxyConfig();
    // Discovery is tried when no user configuration could be read, when auto-detect is set, or
    // when a script URL is given.
    const bool automatic = !haveConfig || config.autoDetect || !config.autoConfigUrl.empty();

    // Cleared so nothing from an earlier detect survives.
    m_proxy.clear();
    m_bypass.clear();

    ProxyLookup found;
    if (automatic &&
        getProxyForUrl(
            target, config.autoConfigUrl.empty() ? nullptr : config.autoConfigUrl.c_str(), found)) {
        m_proxy = found.proxy;
        m_bypass = found.bypass;
        // A successful discovery decides the result even when it finds no proxy; the manual
        // settings are not consulted.
        return !m_proxy.empty();
    }

    const Chrome::Url parsed(target);
    m_proxy = parsed.secure() ? config.httpsProxy : config.httpProxy;
    m_bypass = config.bypass;
    // The bypass list is only checked when there is a proxy to drop.
    if (!m_proxy.empty() && !m_bypass.empty() && isBypassed(parsed, m_bypass, ';'))
        m_proxy.clear();
    return !m_proxy.empty();
}

const std::string& WindowsProxyUtil::proxyString(const char* user, const char* password)
{
    if (user && *user && password && *password) {
        const std::string credentials = escapeUserInfo(user) + ":" + escapeUserInfo(password) + "@";
        // A proxy given as a URL keeps its scheme in front.
        const std::size_t scheme = m_proxy.find("://");
        if (scheme == std::string::npos)
            m_result = credentials + m_proxy;
        else
            m_result = m_proxy.substr(0, scheme + 3) + credentials + m_proxy.substr(scheme + 3);
    } else {
        m_result = m_proxy;
    }
    return m_result;
}

bool WindowsProxyUtil::getProxyForUrl(const std::string& url, const char* configUrl,
                                      ProxyLookup& info) const
{
    return m_settings->discover(url, configUrl ? configUrl : "", info);
}

bool WindowsProxyUtil::isBypassed(const Chrome::Url& url, const std::string& list, char separator)
{
    std::size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && isSpace(list[pos]))
            ++pos;
        std::size_t end = list.find(separator, pos);
        if (end == std::string::npos)
            end = list.size();
        std::size_t last = end;
        while (last > pos && isSpace(list[last - 1]))
            --last;
        const std::size_t length = last - pos;
        if (length <= 255 && matchBypassEntry(url, list.c_str() + pos, length))
            return true;
        // Past the last separator, end + 1 exceeds the size and ends the loop.
        pos = end + 1;
    }
    return false;
}

bool WindowsProxyUtil::matchBypassEntry(const Chrome::Url& url, const char* entry,
                                        std::size_t length)
{
    std::string text(entry, length);
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        // Text after ':' is read as the port, so "h:8080" needs url.port() to be 8080. Non-numeric
        // text reads as 0, and the uint16 cast wraps larger values.
        const long port = std::atol(text.c_str() + colon + 1);
        text.resize(colon);
        if (static_cast<std::uint16_t>(port) != url.port())
            return false;
    }

    const std::string& host = url.host();
    if (text == LocalEntry)
        return !host.empty() && host.find('.') == std::string::npos;

    int a = 0, b = 0, c = 0, d = 0, prefix = 32;
    const int fields = std::sscanf(text.c_str(), "%d.%d.%d.%d/%d", &a, &b, &c, &d, &prefix);
    if (fields < 4) {
        if (!text.empty() && text[0] == '.')
            return host.size() > text.size() && boost::algorithm::iends_with(host, text);
        return wildcardMatch(host.c_str(), text.c_str());
    }

    // A missing prefix or one above 32 means an exact address; a negative prefix becomes 0 and
    // matches every dotted host.
    if (fields < 5 || prefix > 32)
        prefix = 32;
    if (prefix < 0)
        prefix = 0;
    // Each octet keeps only its low byte, so 300 becomes 44.
    const std::uint32_t network = (static_cast<std::uint32_t>(a & 0xFF) << 24) |
                                  (static_cast<std::uint32_t>(b & 0xFF) << 16) |
                                  (static_cast<std::uint32_t>(c & 0xFF) << 8) |
                                  static_cast<std::uint32_t>(d & 0xFF);
    // Prefix 0 is set apart because shifting a 32-bit value by 32 is undefined. Prefix 8 gives
    // 0xFF000000.
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    std::uint32_t address = 0;
    // Only hosts written as dotted addresses can match a network entry.
    if (!HostAddress::parseDotted(host, address))
        return false;
    return ((address ^ network) & mask) == 0;
}

// Matches case-insensitively, with '*' standing for any run of characters, including none; a run
// of '*' acts as one. At a '*', the match is retried from each text position holding the pattern's
// next character. For example, "*.corp" against "a.b.corp" fails at ".b.corp" and succeeds at
// ".corp".
bool WindowsProxyUtil::wildcardMatch(const char* text, const char* pattern)
{
    auto upper = [](char ch) { return std::toupper(static_cast<unsigned char>(ch)); };
    for (; *pattern; ++pattern) {
        if (*pattern == '*') {
            while (pattern[1] == '*')
                ++pattern;
            const char next = pattern[1];
            if (next == '\0')
                return true;
            for (const char* t = text; *t; ++t) {
                if (upper(*t) == upper(next) && wildcardMatch(t, pattern + 1))
                    return true;
            }
            return false;
        }
        if (*text == '\0' || upper(*text) != upper(*pattern))
            return false;
        ++text;
    }
    // Succeeds only when the text is used up as well.
    return *text == '\0';
}

} // namespace Velkaro
