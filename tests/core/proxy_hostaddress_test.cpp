/*
 * Checks HostAddress, an IPv4 host value that holds either a name still needing lookup or a
 * numeric address, plus a port. The parse table fixes which dotted forms parseDotted accepts and
 * what 32-bit value each yields. The other tests cover building values from names, wide text and
 * raw numbers, loopback and private-range classification, lookup, equality, ordering, hashing and
 * an eight-byte wire form. Each test builds its own values, so no state is shared between them.
 */
#include "velkaro/rest/HostAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <unordered_set>

using namespace Velkaro;

namespace {

// Each row gives the text, whether parseDotted accepts it, and the result. In a short form the
// last part fills the remaining low bytes, so "10.1.65535" gives 0x0A01FFFF. A 0x prefix means hex
// and a leading 0 means octal, so "010" is 8 and "08" is rejected.
TEST(HostAddressParse, DottedFormsTable)
{
    const struct
    {
        const char* text;
        bool ok;
        std::uint32_t address;
    } cases[] = {
        {"1.2.3.4", true, 0x01020304},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"0.0.0.0", true, 0},
        {"127.1", true, 0x7F000001},
        {"10.1.65535", true, 0x0A01FFFF},
        {"10.16777215", true, 0x0AFFFFFF},
        {"4294967295", true, 0xFFFFFFFF},
        {"0x7f.0.0.1", true, 0x7F000001},
        {"0X7F000001", true, 0x7F000001},
        {"010.0.0.1", true, 0x08000001},
        {"0.0.0.010", true, 8},
        {"4294967296", false, 0},
        {"1.2.3.256", false, 0},
        {"1.2.65536", false, 0},
        {"1.16777216", false, 0},
        {"256.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1..2", false, 0},
        {"1.2.3.", false, 0},
        {".1.2.3", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"1.2.3.4x", false, 0},
        {"-1.2.3.4", false, 0},
        {"08", false, 0},
        {"0x", false, 0},
        {"host.example", false, 0},
        {"", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Seeded with a nonzero value, so a success that never wrote the result would show up; the
        // value is checked only when parsing succeeds.
        std::uint32_t address = 12345;
        EXPECT_EQ(HostAddress::parseDotted(c.text, address), c.ok);
        if (c.ok) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST(HostAddressValue, NamesAddressesAndPorts)
{
    HostAddress empty;
    EXPECT_TRUE(empty.isNull());
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.needsLookup());

    // A name that is not dotted text keeps address 0 and counts as needing lookup but not valid,
    // while dotted text, even as a wide string, is parsed at once.
    HostAddress named("files.example", 8080);
    EXPECT_EQ(named.address(), 0u);
    EXPECT_TRUE(named.needsLookup());
    EXPECT_FALSE(named.isValid());
    EXPECT_EQ(named.toStringWithPort(), "files.example:8080");

    HostAddress numeric(std::wstring(L"192.168.0.7"), 80);
    EXPECT_EQ(numeric.address(), 0xC0A80007u);
    EXPECT_TRUE(numeric.isValid());
    EXPECT_FALSE(numeric.needsLookup());
    EXPECT_EQ(numeric.toString(), "192.168.0.7");

    HostAddress raw(0x0A000001, 443);
    EXPECT_EQ(raw.host(), "");
    EXPECT_EQ(raw.toStringWithPort(), "10.0.0.1:443");
    std::ostringstream out;
    out << raw;
    EXPECT_EQ(out.str(), "10.0.0.1:443");

    // setHost and setAddress each clear the other form, so a value holds a name or an address but
    // never both.
    raw.setHost("name.example");
    EXPECT_EQ(raw.address(), 0u);
    raw.setAddress(0x7F000001);
    EXPECT_EQ(raw.host(), "");
    raw.clear();
    EXPECT_TRUE(raw.isNull());

    HostAddress parsed;
    EXPECT_TRUE(parsed.parseHostPort("10.0.0.2:3882"));
    EXPECT_EQ(parsed.address(), 0x0A000002u);
    EXPECT_EQ(parsed.port(), 3882);
    // Text with no colon and port is rejected.
    EXPECT_FALSE(parsed.parseHostPort("no-port.example"));
}

TEST(HostAddressValue, LocalAndPrivateAddresses)
{
    // Any 127.x.x.x address and the name localhost in any case count as loopback; a longer name
    // that only starts with localhost does not.
    EXPECT_TRUE(HostAddress("127.0.0.1", 1).isLocalHost());
    EXPECT_TRUE(HostAddress("127.200.0.9", 1).isLocalHost());
    EXPECT_TRUE(HostAddress("LocalHost", 1).isLocalHost());
    EXPECT_FALSE(HostAddress("128.0.0.1", 1).isLocalHost());
    EXPECT_FALSE(HostAddress("localhost.example", 1).isLocalHost());
    EXPECT_TRUE(HostAddress("localhost", 1).isLocalAddress());

    // privateClass returns the first octet of the matched range through its out parameter: 172.16
    // to 172.31 match but 172.32 does not, and 192.168 matches but 192.169 does not.
    const struct
    {
        const char* host;
        bool isPrivate;
        int classByte;
    } cases[] = {
        {"127.0.0.1", true, 127},    {"10.9.9.9", true, 10},     {"172.16.0.1", true, 172},
        {"172.31.255.1", true, 172}, {"172.32.0.1", false, 0},   {"192.168.1.1", true, 192},
        {"192.169.1.1", false, 0},   {"169.254.3.3", true, 169}, {"8.8.8.8", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        std::uint8_t classByte = 0;
        EXPECT_EQ(HostAddress(c.host, 1).privateClass(classByte), c.isPrivate);
        if (c.isPrivate) {
            EXPECT_EQ(classByte, c.classByte);
        }
    }
}

// lookup gives localhost a 127.x address with error 0, and an empty value fails.
TEST(HostAddressValue, LookupResolvesLocalhostOnly)
{
    HostAddress local("localhost", 80);
    int error = -1;
    EXPECT_TRUE(local.lookup(false, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(local.address() >> 24, 127u);

    // A numeric host already has its address; nothing is resolved.
    HostAddress numeric("10.0.0.1", 80);
    EXPECT_TRUE(numeric.lookup(false, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(numeric.address(), 0x0A000001u);

    HostAddress nothing;
    EXPECT_FALSE(nothing.lookup(true, error));
}

TEST(HostAddressValue, ComparisonOrderingAndHash)
{
    EXPECT_EQ(HostAddress("10.0.0.1", 80), HostAddress(0x0A000001, 80));
    EXPECT_NE(HostAddress("10.0.0.1", 80), HostAddress("10.0.0.1", 81));
    EXPECT_EQ(HostAddress("a.example", 80), HostAddress("a.example", 80));
    EXPECT_NE(HostAddress("a.example", 80), HostAddress("b.example", 80));
    EXPECT_NE(HostAddress("a.example", 80), HostAddress("10.0.0.1", 80));

    // Named hosts sort before numeric ones, names compare by text, and equal addresses compare by
    // port.
    EXPECT_LT(HostAddress("a.example", 80), HostAddress("10.0.0.1", 1));
    EXPECT_LT(HostAddress("a.example", 80), HostAddress("b.example", 1));
    EXPECT_LT(HostAddress("10.0.0.1", 80), HostAddress("10.0.0.1", 81));
    EXPECT_FALSE(HostAddress("10.0.0.1", 80) < HostAddress("10.0.0.1", 80));

    // The hash XORs the address with the port times 65537: port 2 gives 131074 (0x00020002), so
    // the hash is 0x0A020003. A parsed address and an equal raw one fall into one set entry.
    EXPECT_EQ(HostAddress(0x0A000001, 2).hash(), 0x0A000001u ^ (2u * 65537u));
    std::unordered_set<HostAddress> set{HostAddress("10.0.0.1", 80), HostAddress(0x0A000001, 80)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(HostAddressValue, SerializesToEightBytes)
{
    unsigned char buffer[8];
    ASSERT_TRUE(HostAddress("192.168.1.20", 0x1F90).serialize(buffer, sizeof(buffer)));
    // The two leading bytes 0 and 2 come first, then the port high byte first (0x1F, 0x90), then
    // the four octets in order.
    const unsigned char expected[8] = {0, 2, 0x1F, 0x90, 192, 168, 1, 20};
    EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);

    HostAddress back;
    ASSERT_TRUE(back.deserialize(buffer, sizeof(buffer)));
    EXPECT_EQ(back, HostAddress("192.168.1.20", 0x1F90));

    // A seven-byte buffer fails both ways, and changing the second byte to 10 makes deserialize
    // reject an otherwise whole buffer.
    EXPECT_FALSE(HostAddress("1.2.3.4", 1).serialize(buffer, 7));
    EXPECT_FALSE(back.deserialize(buffer, 7));
    buffer[1] = 10;
    EXPECT_FALSE(back.deserialize(buffer, sizeof(buffer)));
}

} // namespace
