/*
 * Tests how the device and network facts are derived from a list of network adapters.
 * FixedNetworkFacts is installed through NetworkFacts::install, so localIpAddress,
 * macAddressString, wlanBssid, NetworkInfo and LocalDeviceInfo all read the same fixed list. The
 * fixture's TearDown restores the system source and clears the application globals that
 * LocalDeviceInfo and LocationInfo read. A table-driven case checks the address, MAC, access point
 * and network kind together. Other cases cover adapters that cannot be listed, the device and
 * network JSON members, the server port and the location, and one last test reads the machine's
 * real adapters.
 */
#include "TestEnvironment.h"

#include "velkaro/runtime/BaseTask.h"
#include "velkaro/runtime/Codecs.h"
#include "velkaro/rest/HostFacts.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/rest/LocalDeviceInfo.h"
#include "velkaro/rest/LocationInfo.h"
#include "velkaro/rest/NetworkFacts.h"
#include "velkaro/rest/NetworkInfo.h"
#include "velkaro/rest/NetworkLookup.h"
#include "velkaro/rest/SystemNetworkFacts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

using namespace Velkaro;
using ::testing::UnorderedElementsAre;

namespace {

using Bytes = std::array<unsigned char, 6>;

// Returns the adapter list it was built with on every call; an empty optional stands for adapters
// that cannot be listed, which the error-line test uses.
class FixedNetworkFacts : public NetworkFacts
{
public:
    explicit FixedNetworkFacts(std::optional<std::vector<NetworkAdapter>> adapters)
        : m_adapters(std::move(adapters))
    {
    }
    std::optional<std::vector<NetworkAdapter>> adapters() const override { return m_adapters; }

private:
    std::optional<std::vector<NetworkAdapter>> m_adapters;
};

// Builds one adapter with mac and bssid absent by default, as the loopback and tunnel rows below
// need.
NetworkAdapter adapter(const std::string& name, bool up, std::vector<std::string> ipv4,
                       std::optional<Bytes> mac = std::nullopt,
                       std::optional<Bytes> bssid = std::nullopt)
{
    NetworkAdapter a;
    a.name = name;
    a.up = up;
    a.ipv4 = std::move(ipv4);
    a.mac = mac;
    a.bssid = bssid;
    return a;
}

const Bytes WiredMac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const Bytes RadioMac{0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};
const Bytes AccessPoint{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
const Bytes OtherMac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Gives the member names as a vector so the gmock container matchers can check the exact set of
// keys.
std::vector<std::string> memberNames(const Json::Value& object)
{
    return object.getMemberNames();
}

// Every case runs with its adapters installed and the system's put back after.
class DeviceFacts : public ::testing::Test
{
protected:
    void install(std::optional<std::vector<NetworkAdapter>> adapters)
    {
        NetworkFacts::install(std::make_shared<FixedNetworkFacts>(std::move(adapters)));
    }
    // Clearing the globals lets each case start with empty application strings and zero
    // coordinates; the location test treats zero as not supplied.
    void TearDown() override
    {
        NetworkFacts::install(nullptr);
        appName.clear();
        appVersion.clear();
        osVersion.clear();
        deviceLanguage.clear();
        latitude = 0;
        longitude = 0;
    }
};

} // namespace

TEST_F(DeviceFacts, AdaptersDecideAddressMacAndNetworkKind)
{
    // Each row traces one adapter list to its expected facts, with an empty string meaning the
    // fact is absent; MAC text is uppercase while the access point text is lowercase.
    const struct
    {
        const char* name;
        std::vector<NetworkAdapter> adapters;
        std::string ip;
        std::string mac;
        std::string bssid;
        std::string kind;
    } cases[] = {
        {"wired only",
         {adapter("eth0", true, {"192.168.1.10"}, WiredMac)},
         "192.168.1.10",
         "00:1A:2B:3C:4D:5E",
         "",
         "ethernet"},
        {"wi-fi with an access point",
         {adapter("wlan0", true, {"10.0.0.7"}, RadioMac, AccessPoint)},
         "10.0.0.7",
         "A0:B1:C2:D3:E4:F5",
         "00:11:22:aa:bb:cc",
         "wifi"},
        {"wired address, wi-fi access point on a second adapter",
         {adapter("eth0", true, {"192.168.1.10"}, WiredMac),
          adapter("wlan0", true, {"10.0.0.7"}, RadioMac, AccessPoint)},
         "192.168.1.10",
         "00:1A:2B:3C:4D:5E",
         "00:11:22:aa:bb:cc",
         "wifi"},
        {"no adapter", {}, "", "", "", "ethernet"},
        {"loopback skipped",
         {adapter("lo", true, {"127.0.0.1"}), adapter("eth0", true, {"172.16.4.2"}, WiredMac)},
         "172.16.4.2",
         "00:1A:2B:3C:4D:5E",
         "",
         "ethernet"},
        {"link-local skipped",
         {adapter("eth0", true, {"169.254.7.7"}, OtherMac),
          adapter("eth1", true, {"10.1.1.1"}, WiredMac)},
         "10.1.1.1",
         "00:1A:2B:3C:4D:5E",
         "",
         "ethernet"},
        {"adapter that is down skipped, its access point too",
         {adapter("wlan0", false, {"10.0.0.7"}, RadioMac, AccessPoint),
          adapter("eth1", true, {"10.1.1.1"}, WiredMac)},
         "10.1.1.1",
         "00:1A:2B:3C:4D:5E",
         "",
         "ethernet"},
        {"only loopback up",
         {adapter("lo", true, {"127.0.0.1"}), adapter("eth0", false, {"192.168.1.10"}, WiredMac)},
         "",
         "",
         "",
         "ethernet"},
        // The MAC comes from the adapter whose first address is the local one;
        // a later address of an adapter does not count.
        {"local address is not the adapter's first",
         {adapter("eth0", true, {"169.254.3.4", "192.168.5.6"}, WiredMac)},
         "192.168.5.6",
         "",
         "",
         "ethernet"},
        {"adapter without hardware address",
         {adapter("tun0", true, {"10.8.0.2"})},
         "10.8.0.2",
         "",
         "",
         "ethernet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.adapters);

        EXPECT_EQ(localIpAddress(), c.ip);
        EXPECT_EQ(macAddressString(), c.mac);
        EXPECT_EQ(wlanBssid(), c.bssid);
        // Prefilled with ones so a failing call can be seen to zero all six bytes.
        unsigned char bytes[6] = {1, 1, 1, 1, 1, 1};
        // macAddress gives 0 when a MAC was found and -1 when none was.
        EXPECT_EQ(macAddress(bytes), c.mac.empty() ? -1 : 0);
        if (c.mac.empty()) {
            EXPECT_TRUE(std::all_of(bytes, bytes + 6, [](unsigned char b) { return b == 0; }));
        }

        // In the third row the address and MAC come from eth0 but the kind is wifi, because the up
        // wlan0 adapter reports an access point; with no access point, or no adapters at all, the
        // kind falls back to ethernet.
        const NetworkInfo network;
        EXPECT_EQ(network.networkType(), c.kind);
        Json::Value networkJson(Json::objectValue);
        network.toJson(networkJson);
        EXPECT_EQ(networkJson["network_type"].asString(), c.kind);
        // Absent facts are left out of the JSON rather than written as empty strings.
        EXPECT_EQ(networkJson.isMember("device_ip"), !c.ip.empty());
        EXPECT_EQ(networkJson.get("device_ip", "").asString(), c.ip);
        EXPECT_EQ(networkJson.isMember("bssid"), !c.bssid.empty());
        EXPECT_EQ(networkJson.get("bssid", "").asString(), c.bssid);

        const LocalDeviceInfo device;
        Json::Value deviceJson(Json::objectValue);
        device.toJson(deviceJson);
        EXPECT_EQ(deviceJson.isMember("mac_address"), !c.mac.empty());
        EXPECT_EQ(deviceJson.get("mac_address", "").asString(), c.mac);
        // Without a MAC the id is the digest of the empty text.
        EXPECT_EQ(deviceJson["device_uid"].asString(), md5Hex(c.mac));
    }
}

TEST_F(DeviceFacts, AdaptersThatCannotBeListedGiveEmptyFactsAndOneErrorLine)
{
    install(std::nullopt);
    testing::internal::CaptureStderr();
    const std::string ip = localIpAddress();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ip, "");
    // The captured text is compared whole, so exactly one error line, with no trailing newline, is
    // expected from a single lookup.
    EXPECT_EQ(errors, "GetAdaptersAddresses() failed...");
    EXPECT_EQ(wlanBssid(), "");
    // Captured again only to keep any error output from constructing LocalDeviceInfo out of the
    // test log.
    testing::internal::CaptureStderr();
    const LocalDeviceInfo device;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(device.macAddress(), "");
    EXPECT_EQ(device.deviceUid(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(DeviceFacts, DeviceDescriptionCarriesFixedValuesAndTheApplicationsStrings)
{
    install(std::vector<NetworkAdapter>{adapter("eth0", true, {"192.168.1.10"}, WiredMac)});
    const std::string uid = md5Hex("00:1A:2B:3C:4D:5E");

    Json::Value plain(Json::objectValue);
    LocalDeviceInfo().toJson(plain);
    // With the application strings unset, only these five members appear: app_version, os_version
    // and device_language are left out while empty, and app_name falls back to a built-in default.
    EXPECT_THAT(memberNames(plain), UnorderedElementsAre("os_type", "device_uid", "manufacturer",
                                                         "mac_address", "app_name"));
    EXPECT_EQ(plain["os_type"], "windows");
    EXPECT_EQ(plain["manufacturer"], "Microsoft");
    EXPECT_EQ(plain["app_name"], "Parcelora");
    EXPECT_EQ(plain["device_uid"], uid);

    appName = "Parcelora Desktop V2";
    appVersion = "3.5.17";
    osVersion = "0.0.5";
    deviceLanguage = "ko";
    Json::Value described(Json::objectValue);
    // A member set beforehand must survive, which shows toJson adds to the object rather than
    // replacing it.
    described["profile_name"] = "kept";
    LocalDeviceInfo().toJson(described);
    EXPECT_EQ(described["app_name"], "Parcelora Desktop V2");
    EXPECT_EQ(described["app_version"], "3.5.17");
    EXPECT_EQ(described["os_version"], "0.0.5");
    EXPECT_EQ(described["device_language"], "ko");
    EXPECT_EQ(described["profile_name"], "kept");
    EXPECT_EQ(described["device_uid"], uid);
}

TEST_F(DeviceFacts, NetworkDescriptionAlwaysCarriesTheLocalServersPort)
{
    // An empty adapter list keeps device_ip and bssid out, so only the members that are always
    // present remain.
    install(std::vector<NetworkAdapter>{});
    Json::Value unstarted(Json::objectValue);
    NetworkInfo().toJson(unstarted);
    EXPECT_THAT(memberNames(unstarted),
                UnorderedElementsAre("os_type", "network_type", "listen_port"));
    // Before the server starts, the port is reported as 0.
    EXPECT_EQ(unstarted["listen_port"], 0);

    const int port = ParceloraTest::TestEnvironment::freeLoopbackPort();
    HttpServer::setPorts({port});
    HttpServer::start();
    Json::Value serving(Json::objectValue);
    NetworkInfo().toJson(serving);
    // The JSON was taken while serving; the server is stopped and its port list cleared before the
    // checks, so later tests start with no server.
    HttpServer::stop();
    HttpServer::setPorts({});
    // isInt rules out the port being sent as text.
    EXPECT_TRUE(serving["listen_port"].isInt());
    EXPECT_EQ(serving["listen_port"], port);
}

TEST_F(DeviceFacts, LocationIsSentOnlyWhenTheApplicationSuppliedOne)
{
    Json::Value none(Json::objectValue);
    LocationInfo().toJson(none);
    // With both coordinates at zero, their TearDown value, nothing is written.
    EXPECT_TRUE(none.getMemberNames().empty());

    // A coordinate is written on its own once it is non-zero.
    latitude = 37.5665;
    Json::Value half(Json::objectValue);
    LocationInfo().toJson(half);
    EXPECT_THAT(memberNames(half), UnorderedElementsAre("latitude"));
    EXPECT_DOUBLE_EQ(half["latitude"].asDouble(), 37.5665);

    longitude = 126.978;
    Json::Value both(Json::objectValue);
    LocationInfo().toJson(both);
    EXPECT_DOUBLE_EQ(both["longitude"].asDouble(), 126.978);
}

// The real adapters of this machine: whatever they are, the lookups must
// agree with what getifaddrs reports and never offer loopback as the address.
TEST(SystemDeviceFacts, RealAdaptersAreListed)
{
    // Reads the system's adapters directly, whatever facts the fixture would install.
    const auto adapters = SystemNetworkFacts().adapters();
    ASSERT_TRUE(adapters.has_value());
    const auto lo = std::find_if(adapters->begin(), adapters->end(),
                                 [](const NetworkAdapter& a) { return a.name == "lo"; });
    ASSERT_NE(lo, adapters->end());
    EXPECT_THAT(lo->ipv4, ::testing::Contains("127.0.0.1"));
    // Loopback has neither a hardware address nor an access point.
    EXPECT_FALSE(lo->mac.has_value());
    EXPECT_FALSE(lo->bssid.has_value());

    const std::string ip = localIpAddress();
    if (!ip.empty()) {
        in_addr parsed;
        ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
        EXPECT_NE(ntohl(parsed.s_addr) >> 24, 127u);
        const bool listed = std::any_of(adapters->begin(), adapters->end(), [&](const auto& a) {
            // The chosen address must be listed on an adapter that is up.
            return a.up && std::find(a.ipv4.begin(), a.ipv4.end(), ip) != a.ipv4.end();
        });
        EXPECT_TRUE(listed) << ip;
    }
    const std::string mac = macAddressString();
    // Six two-digit hex bytes joined by five colons make 17 characters.
    EXPECT_TRUE(mac.empty() || mac.size() == 17) << mac;

    // Zero-filled and one byte larger than what gethostname may write, so the name stays
    // terminated even when cut short.
    char name[HOST_NAME_MAX + 1] = {0};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(HostFacts::current()->computerName(), name);
}
