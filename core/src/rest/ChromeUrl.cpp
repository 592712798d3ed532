/*
 * Splits an http or https URL into a secure flag, host, port, path and query, filling in defaults
 * for whatever is absent. Every constructor funnels into parse, and text with any other scheme
 * keeps the defaults that clear set.
 */
#include "velkaro/rest/ChromeUrl.h"

#include "velkaro/runtime/TextCodec.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cstdlib>

namespace Velkaro {
namespace Chrome {

Url::Url(const char* text)
{
    parse(text ? std::string(text) : std::string());
}

Url::Url(const std::string& text)
{
    parse(text);
}

Url::Url(const std::wstring& text)
{
    parse(toUtf8(text));
}

void Url::clear()
{
    m_secure = false;
    m_port = 80;
    m_host.clear();
    m_path = "/";
    m_query.clear();
}

void Url::parse(const std::string& text)
{
    clear();
    std::size_t rest;
    // The scheme matches regardless of case; rest becomes the index just past "://".
    if (boost::algorithm::istarts_with(text, "http://")) {
        rest = 7;
    } else if (boost::algorithm::istarts_with(text, "https://")) {
        m_secure = true;
        rest = 8;
    } else {
        return;
    }

    const std::size_t slash = text.find('/', rest);
    const std::string authority =
        text.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    const std::size_t colon = authority.find(':');
    if (colon == std::string::npos) {
        m_host = authority;
        // Without a port in the authority, the scheme's usual port is used.
        m_port = m_secure ? 443 : 80;
    } else {
        m_host = authority.substr(0, colon);
        m_port =
            static_cast<std::uint16_t>(std::strtoul(authority.c_str() + colon + 1, nullptr, 10));
    }

    // Without a slash after the authority, the path stays the "/" that clear set.
    if (slash == std::string::npos)
        return;
    const std::string tail = text.substr(slash);
    const std::size_t question = tail.find('?');
    m_path = tail.substr(0, question);
    if (m_path.empty())
        m_path = "/";
    if (question != std::string::npos)
        m_query = tail.substr(question);
}

} // namespace Chrome
} // namespace Velkaro
