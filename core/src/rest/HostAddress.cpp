/*
 * Holds an endpoint as a host name, an IPv4 address kept in host byte order, and a port; an
 * address of 0 means not yet resolved. setHost takes a dotted address at once and otherwise leaves
 * the name for lookup to resolve through getaddrinfo. Comparison, ordering and hashing go by
 * address when either side has one, and by name only when neither has. The class also converts to
 * text, writes an eight-byte big-endian form, and tests for loopback, own-host and private
 * addresses.
 */
#include "velkaro/rest/HostAddress.h"

#include "velkaro/runtime/TextCodec.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/algorithm/string/predicate.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Velkaro {

namespace {

struct AddrInfoFree
{
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// The IPv4 addresses a name resolves to, in the resolver's order.
int resolve(const std::string& name, std::vector<std::uint32_t>& out)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &raw);
    // Wrapped before the rc check, so a list returned alongside an error is freed too.
    AddrInfoPtr list(raw);
    if (rc != 0)
        return rc;
    for (addrinfo* it = list.get(); it; it = it->ai_next) {
        if (it->ai_family == AF_INET && it->ai_addr)
            out.push_back(ntohl(reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr.s_addr));
    }
    return 0;
}

std::string computerName()
{
    char name[256] = {};
    // One byte is held back, so the name stays terminated even if gethostname truncates without
    // adding a terminator.
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

} // namespace

HostAddress::HostAddress(const std::string& host, std::uint16_t port) : m_port(port)
{
    setHost(host);
}

HostAddress::HostAddress(const std::wstring& host, std::uint16_t port) : m_port(port)
{
    setHost(toUtf8(host));
}

HostAddress::HostAddress(std::uint32_t address, std::uint16_t port)
    : m_address(address), m_port(port)
{
}

void HostAddress::setHost(const std::string& host)
{
    m_host = host;
    // A name that is not a dotted address leaves the address at 0 until lookup resolves it.
    if (!parseDotted(host, m_address))
        m_address = 0;
}

void HostAddress::setAddress(std::uint32_t address)
{
    // Clearing the name makes toString and the comparisons use the new address.
    m_host.clear();
    m_address = address;
}

void HostAddress::clear()
{
    m_host.clear();
    m_address = 0;
    m_port = 0;
}

bool HostAddress::lookup(bool force, int& error)
{
    error = 0;
    // Resolves only when there is a name and either force is set or no address is known. A failed
    // forced lookup keeps the old address, so the result can be true while error is set.
    if (!m_host.empty() && (force || m_address == 0)) {
        std::vector<std::uint32_t> addresses;
        error = resolve(m_host, addresses);
        if (error == 0 && !addresses.empty())
            m_address = addresses.front();
        else if (error == 0)
            error = EAI_NONAME;
    }
    return m_address != 0;
}

bool HostAddress::parseHostPort(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    // For example, "proxy:8080" sets port 8080 and host "proxy"; text without a colon changes
    // nothing.
    m_port = static_cast<std::uint16_t>(std::strtoul(text.c_str() + colon + 1, nullptr, 10));
    setHost(text.substr(0, colon));
    return true;
}

std::string HostAddress::toString() const
{
    return m_host.empty() ? dotted(m_address) : m_host;
}

std::string HostAddress::toStringWithPort() const
{
    return toString() + ":" + std::to_string(m_port);
}

bool HostAddress::isLocalHost() const
{
    // A known address decides on its own: any 127.x.y.z is local. Only an unresolved name is
    // compared with "localhost".
    if (m_address != 0)
        return (m_address >> 24) == 127;
    return boost::algorithm::iequals(m_host, "localhost");
}

bool HostAddress::isLocalAddress() const
{
    if (isLocalHost())
        return true;
    const std::string name = computerName();
    // An unresolved endpoint is local only when its name matches this computer's name, ignoring
    // case.
    if (m_address == 0)
        return !name.empty() && boost::algorithm::iequals(m_host, name);
    std::vector<std::uint32_t> own;
    // Otherwise the computer's own name is resolved and each of its addresses compared; a failed
    // resolution counts as not local.
    if (name.empty() || resolve(name, own) != 0)
        return false;
    for (std::uint32_t address : own) {
        if (address == m_address)
            return true;
    }
    return false;
}

bool HostAddress::privateClass(std::uint8_t& classByte) const
{
    const std::uint32_t a = m_address;
    const bool isPrivate = (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == 0xAC1 ||
                           (a >> 16) == 0xC0A8 || (a >> 16) == 0xA9FE;
    // classByte is written only on a match, and holds the first octet.
    if (isPrivate)
        classByte = static_cast<std::uint8_t>(a >> 24);
    return isPrivate;
}

bool HostAddress::operator==(const HostAddress& other) const
{
    // Addresses decide when either side has one, so a resolved and an unresolved endpoint never
    // compare equal.
    const bool sameHost = (m_address != 0 || other.m_address != 0) ? m_address == other.m_address
                                                                   : m_host == other.m_host;
    return sameHost && m_port == other.m_port;
}

bool HostAddress::operator<(const HostAddress& other) const
{
    if (m_address != other.m_address)
        return m_address < other.m_address;
    // Names order only when both addresses are 0, which matches operator==, so equal endpoints are
    // never ordered apart.
    if (m_address == 0 && m_host != other.m_host)
        return m_host < other.m_host;
    return m_port < other.m_port;
}

std::size_t HostAddress::hash() const
{
    // Uses only the address and port, so endpoints equal under operator== get the same hash.
    return static_cast<std::size_t>(m_address ^ (static_cast<std::uint32_t>(m_port) * 65537u));
}

bool HostAddress::serialize(unsigned char* buffer, std::size_t length) const
{
    if (!buffer || length < SerializedSize)
        return false;
    // Layout: byte 0 is zero, byte 1 is the value 2 that deserialize checks, bytes 2-3 hold the
    // port and bytes 4-7 the address, both big-endian; port 443 gives 0x01 0xBB.
    buffer[0] = 0;
    buffer[1] = 2;
    buffer[2] = static_cast<unsigned char>(m_port >> 8);
    buffer[3] = static_cast<unsigned char>(m_port);
    for (int i = 0; i < 4; ++i)
        buffer[4 + i] = static_cast<unsigned char>(m_address >> (24 - 8 * i));
    return true;
}

bool HostAddress::deserialize(const unsigned char* buffer, std::size_t length)
{
    if (!buffer || length < SerializedSize || buffer[1] != 2)
        return false;
    // The name is dropped, so the restored endpoint is address-only.
    m_host.clear();
    m_port = static_cast<std::uint16_t>((buffer[2] << 8) | buffer[3]);
    m_address = 0;
    for (int i = 0; i < 4; ++i)
        m_address = (m_address << 8) | buffer[4 + i];
    return true;
}

bool HostAddress::parseDotted(const std::string& text, std::uint32_t& address)
{
    std::uint64_t parts[4];
    int count = 0;
    const char* p = text.c_str();
    for (;;) {
        // Each part must begin with a digit, which rejects signs, spaces and empty parts; a fifth
        // part is refused.
        if (count == 4 || !std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        char* end = nullptr;
        errno = 0;
        // Base 0 also accepts hex and octal parts, so "0x7f.1" reads as 127 and 1.
        unsigned long long value = std::strtoull(p, &end, 0);
        if (errno == ERANGE || value > 0xFFFFFFFFull)
            return false;
        parts[count++] = value;
        p = end;
        if (*p == '\0')
            break;
        if (*p != '.')
            return false;
        ++p;
    }

    // The last part fills all the bytes that the parts before it left.
    const int lastBits = 8 * (5 - count);
    // For example, "10.1" has two parts, so its last part may use 24 bits: 10<<24 | 1 gives
    // 10.0.0.1. A single part may use all 32 bits.
    const std::uint64_t lastLimit = lastBits >= 32 ? 0xFFFFFFFFull : (1ull << lastBits) - 1;
    std::uint64_t result = 0;
    for (int i = 0; i < count - 1; ++i) {
        if (parts[i] > 255)
            return false;
        result |= parts[i] << (24 - 8 * i);
    }
    if (parts[count - 1] > lastLimit)
        return false;
    result |= parts[count - 1];
    address = static_cast<std::uint32_t>(result);
    return true;
}

std::string HostAddress::dotted(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::ostream& operator<<(std::ostream& out, const HostAddress& address)
{
    return out << address.toStringWithPort();
}

} // namespace Velkaro
