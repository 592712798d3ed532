#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace Velkaro {

// An IPv4 host with a port: a name, a numeric address (most significant byte
// first; 0 = none) or both once a name has been looked up.
class HostAddress
{
public:
    static constexpr std::size_t SerializedSize = 8;

    HostAddress() = default;
    HostAddress(const std::string& host, std::uint16_t port);
    HostAddress(const std::wstring& host, std::uint16_t port);
    HostAddress(std::uint32_t address, std::uint16_t port);

    void setHost(const std::string& host);
    void setAddress(std::uint32_t address);
    void setPort(std::uint16_t port) { m_port = port; }

    const std::string& host() const { return m_host; }
    std::uint32_t address() const { return m_address; }
    std::uint16_t port() const { return m_port; }

    void clear();
    bool isNull() const { return m_host.empty() && m_address == 0 && m_port == 0; }
    bool isValid() const { return m_address != 0 && m_port != 0; }
    bool needsLookup() const { return m_address == 0 && !m_host.empty(); }

    // Resolves the host name when there is one and (force or no address yet).
    // error gets the resolver's code (0 on success). True when an address is
    // known afterwards.
    bool lookup(bool force, int& error);

    // "host:port"; false without a ":".
    bool parseHostPort(const std::string& text);

    std::string toString() const;
    std::string toStringWithPort() const;

    bool isLocalHost() const;
    bool isLocalAddress() const;
    // True for loopback, 10/8, 172.16/12, 192.168/16 and 169.254/16; classByte
    // then holds the address's first byte.
    bool privateClass(std::uint8_t& classByte) const;

    bool operator==(const HostAddress& other) const;
    bool operator!=(const HostAddress& other) const { return !(*this == other); }
    bool operator<(const HostAddress& other) const;
    std::size_t hash() const;

    // 8 bytes: 0, 2 (IPv4), the port and the address, high bytes first.
    bool serialize(unsigned char* buffer, std::size_t length) const;
    bool deserialize(const unsigned char* buffer, std::size_t length);

    // Dotted IPv4 with one to four parts, each decimal, octal (leading 0) or
    // hexadecimal (0x); false for anything else.
    static bool parseDotted(const std::string& text, std::uint32_t& address);
    static std::string dotted(std::uint32_t address);

private:
    std::string m_host;
    std::uint32_t m_address = 0;
    std::uint16_t m_port = 0;
};

std::ostream& operator<<(std::ostream& out, const HostAddress& address);

} // namespace Velkaro

namespace std {
template <> struct hash<Velkaro::HostAddress>
{
    std::size_t operator()(const Velkaro::HostAddress& address) const { return address.hash(); }
};
} // namespace std
