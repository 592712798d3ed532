#pragma once

#include <cstdint>
#include <string>

namespace Velkaro {
namespace Chrome {

// The minimal split of an http or https URL that the proxy bypass matching
// needs: scheme, host, port, path and query. Anything that is not http or
// https splits into the cleared state.
class Url
{
public:
    Url() { clear(); }
    explicit Url(const char* text);
    explicit Url(const std::string& text);
    explicit Url(const std::wstring& text);
    virtual ~Url() = default;

    bool secure() const { return m_secure; }
    std::uint16_t port() const { return m_port; }
    const std::string& host() const { return m_host; }
    const std::string& path() const { return m_path; }
    const std::string& query() const { return m_query; }

    void clear();

private:
    void parse(const std::string& text);

    bool m_secure = false;
    std::uint16_t m_port = 80;
    std::string m_host;
    std::string m_path;
    std::string m_query;
};

} // namespace Chrome
} // namespace Velkaro
