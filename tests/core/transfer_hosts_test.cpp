// The direct route between hosts of their own: the service double, the
// sending driver and the receiving driver each run in a network namespace,
// joined by veth pairs with addresses from the documentation ranges. The
// double names the address each device reports, so a direct transfer crosses
// a real link to it, and an address the peer has no route to goes on its
// black list. Needs root; skipped where namespaces are refused.
//
//   sender host                service host                 receiver host
//   wan0 198.51.100.2 ---- snd0 198.51.100.1 (double)
//                               rcv0 203.0.113.1 ---------- wan0 203.0.113.2
//   lan0 192.0.2.2 ------------------------------------------ lan0 192.0.2.3
//                                         (only for the sender with two adapters)
//
// No host has a route out of these networks, so nothing leaves the machine.
#include "transfer_Fixture.h"

#include "ChildProcess.h"
#include "NetworkNamespace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace TransferTest;
using ParceloraTest::ChildProcess;
using ParceloraTest::NetworkNamespace;
using ParceloraTest::TestEnvironment;
using ParceloraTest::TestService;
using ::testing::Contains;

namespace {

constexpr const char* ServiceAddress = "198.51.100.1";
constexpr const char* SenderWanAddress = "198.51.100.2";
constexpr const char* ServiceToReceiver = "203.0.113.1";
constexpr const char* ReceiverWanAddress = "203.0.113.2";
constexpr const char* SenderLanAddress = "192.0.2.2";
constexpr const char* ReceiverLanAddress = "192.0.2.3";
// Every host has ports of its own, so each local server takes the same one.
constexpr int LocalServerPort = 8080;
constexpr const char* SendPath = "/transfer/ts1/send";

// The files below root by name, each with its size and a digest of its bytes,
// so that a mismatch names the file without printing megabytes.
std::map<std::string, std::string> treeSummary(const std::string& root)
{
    std::map<std::string, std::string> summary;
    for (const auto& [name, bytes] : treeContents(root))
        summary[name] = std::to_string(bytes.size()) + " bytes, digest " +
                        std::to_string(std::hash<std::string>{}(bytes));
    return summary;
}

std::string withPrefix(const std::string& address, int bits)
{
    return address + "/" + std::to_string(bits);
}

class TransferHostsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!NetworkNamespace::available(reason))
            GTEST_SKIP() << "network namespaces are refused here, so the direct route between "
                            "hosts is not tested: "
                         << reason;
        work = TestEnvironment::makeTempDir("hosts");
        serviceHost = std::make_unique<NetworkNamespace>("service");
        senderHost = std::make_unique<NetworkNamespace>("sender");
        receiverHost = std::make_unique<NetworkNamespace>("receiver");

        sample = work + "/sample";
        makeFile(sample + "/readme.txt", "hello across the link\n");
        makeFile(sample + "/photos/p1.bin", patternBytes(3 << 20, 5));
        makeFile(sample + "/\xC3\xA9t\xC3\xA9.txt", "summer");
    }

    // A link of its own between sender and receiver, made before any other
    // adapter of theirs, so it is the first adapter each of them lists.
    void linkSenderToReceiver()
    {
        NetworkNamespace::link(*senderHost, "lan0", withPrefix(SenderLanAddress, 24), *receiverHost,
                               "lan0", withPrefix(ReceiverLanAddress, 24));
    }

    void linkBothToService()
    {
        NetworkNamespace::link(*serviceHost, "snd0", withPrefix(ServiceAddress, 24), *senderHost,
                               "wan0", withPrefix(SenderWanAddress, 24));
        NetworkNamespace::link(*serviceHost, "rcv0", withPrefix(ServiceToReceiver, 24),
                               *receiverHost, "wan0", withPrefix(ReceiverWanAddress, 24));
    }

    // The service host routes between the sender's and the receiver's network.
    void routeBetweenNetworks()
    {
        serviceHost->sysctl("net.ipv4.ip_forward", "1");
        senderHost->ip({"route", "add", "203.0.113.0/24", "via", ServiceAddress});
        receiverHost->ip({"route", "add", "198.51.100.0/24", "via", ServiceToReceiver});
    }

    // The receiver reaches the double's address and nothing else of the
    // sender's network.
    void routeReceiverToServiceOnly()
    {
        receiverHost->ip(
            {"route", "add", withPrefix(ServiceAddress, 32), "via", ServiceToReceiver});
    }

    // The double on the service host, naming the addresses devices report.
    // This thread stays on the service host to drive the double's control
    // endpoint until the test ends.
    void startService()
    {
        onServiceHost = std::make_unique<NetworkNamespace::Entered>(*serviceHost);
        service = std::make_unique<TestService>(
            std::vector<std::string>{"--listen", ServiceAddress, "--direct-address", "reported"},
            ChildProcess::Env{{"PARCELORA_TIME_DIVISOR", "10"}});
    }

    static ChildProcess::Env driverEnv()
    {
        return {{"PARCELORA_TIME_DIVISOR", "10"},
                {"PARCELORA_HTTP_PORTS", std::to_string(LocalServerPort)}};
    }

    std::unique_ptr<ChildProcess> startSender(const std::string& mode)
    {
        return senderHost->start(
            driverProgram(),
            driverArgs(service->apiUrl(), work + "/sender-data", {"send", "--mode", mode, sample}),
            driverEnv());
    }

    std::unique_ptr<ChildProcess> startReceiver(const std::string& inbox)
    {
        return receiverHost->start(driverProgram(),
                                   driverArgs(service->apiUrl(), work + "/receiver-data",
                                              {"receive", currentKey(), "--dir", inbox}),
                                   driverEnv());
    }

    // The key the current sender asked for, once the double issued it.
    std::string currentKey()
    {
        if (!key.empty())
            return key;
        auto fresh = [this](const Json::Value& all) {
            for (const std::string& name : all["keys"].getMemberNames()) {
                if (usedKeys.count(name) == 0)
                    return name;
            }
            return std::string();
        };
        EXPECT_TRUE(
            service->waitForTransfers([&](const Json::Value& all) { return !fresh(all).empty(); }));
        key = fresh(service->transfers());
        usedKeys.insert(key);
        return key;
    }

    Json::Value channel(const std::string& name) { return service->transfer(currentKey(), name); }

    // The receiving device's part of a transfer (the only receiver).
    static Json::Value receiverOf(const Json::Value& transfer)
    {
        const Json::Value& receivers = transfer["receivers"];
        return receivers.size() == 1 ? receivers[receivers.getMemberNames().front()]
                                     : Json::Value();
    }

    static std::vector<std::string> strings(const Json::Value& list)
    {
        std::vector<std::string> out;
        for (const Json::Value& item : list)
            out.push_back(item.asString());
        return out;
    }

    // Runs a direct-mode transfer from the sender host to the receiver host
    // and checks that it went the direct route and arrived whole.
    void transferDirect(const std::string& inbox)
    {
        key.clear();
        auto sender = startSender("direct");
        auto receiver = startReceiver(inbox);
        EXPECT_EQ(receiver->waitForExit(std::chrono::seconds(120)), 0) << receiver->stderrText();
        EXPECT_EQ(sender->waitForExit(std::chrono::seconds(60)), 0) << sender->stderrText();
        EXPECT_EQ(treeSummary(inbox + "/sample"), treeSummary(sample));
        const Json::Value transfer = channel("primary");
        EXPECT_EQ(transfer["route"], "direct");
        EXPECT_EQ(transfer["phase"], "complete");
        EXPECT_TRUE(receiverOf(transfer)["black_list"].empty());
        EXPECT_TRUE(transfer["sender"]["black_list"].empty());
    }

    std::string work;
    std::string sample;
    std::string key;
    std::set<std::string> usedKeys;
    // Declared so that they go away in reverse: the double, then this
    // thread's stay on the service host, then the hosts.
    std::unique_ptr<NetworkNamespace> serviceHost;
    std::unique_ptr<NetworkNamespace> senderHost;
    std::unique_ptr<NetworkNamespace> receiverHost;
    std::unique_ptr<NetworkNamespace::Entered> onServiceHost;
    std::unique_ptr<TestService> service;
};

} // namespace

TEST_F(TransferHostsTest, DirectTransferGoesToThePassiveSidesReportedAddress)
{
    linkBothToService();
    routeBetweenNetworks();
    startService();

    for (const std::string passiveSide : {"sender", "receiver"}) {
        SCOPED_TRACE(passiveSide + " passive");
        Json::Value policy(Json::objectValue);
        policy["passive_side"] = passiveSide;
        service->setTransferPolicy(policy);
        const std::string inbox = work + "/inbox-" + passiveSide;
        transferDirect(inbox);

        const Json::Value transfer = channel("primary");
        EXPECT_EQ(transfer["sender"]["device_ip"], SenderWanAddress);
        EXPECT_EQ(receiverOf(transfer)["device_ip"], ReceiverWanAddress);
        EXPECT_THAT(temporaryFiles(inbox), ::testing::IsEmpty());
    }
}

TEST_F(TransferHostsTest, AnUnreachableAddressIsBlackListedAndTheRelayWinsInHybridMode)
{
    linkBothToService();
    routeReceiverToServiceOnly();
    startService();

    // Until the receiver waits on the direct channel, the sender's exchanges
    // are held, so its store upload cannot finish first and end the race
    // before the direct route was tried.
    Json::Value hold(Json::arrayValue);
    hold.append(Json::Value(Json::objectValue));
    hold[0]["hold"] = true;
    hold[0]["pass"] = true;
    service->script(SendPath, hold, "POST", true);

    auto sender = startSender("hybrid");
    ASSERT_TRUE(service->waitForRequests(SendPath, 2)) << sender->stderrText();
    const std::string inbox = work + "/inbox";
    auto receiver = startReceiver(inbox);
    ASSERT_TRUE(service->waitForTransfers([&](const Json::Value& all) {
        const Json::Value side = receiverOf(all["keys"][currentKey()]["channels"]["direct"]);
        return side["state"] == "transfer";
    })) << receiver->stderrText();
    service->script(SendPath, Json::Value(Json::arrayValue), "POST");
    EXPECT_EQ(service->releaseHeld(SendPath, 2), 2);

    EXPECT_EQ(receiver->waitForExit(std::chrono::seconds(120)), 0) << receiver->stderrText();
    EXPECT_EQ(sender->waitForExit(std::chrono::seconds(60)), 0) << sender->stderrText();
    EXPECT_EQ(treeSummary(inbox + "/sample"), treeSummary(sample));

    // The receiver could not reach the address the sender reported, said so,
    // and the direct channel gave up; the files came through the relay.
    const Json::Value direct = channel("direct");
    EXPECT_EQ(direct["sender"]["device_ip"], SenderWanAddress);
    EXPECT_THAT(strings(receiverOf(direct)["black_list"]),
                Contains(std::string(SenderWanAddress) + ":" + std::to_string(LocalServerPort)));
    EXPECT_EQ(direct["phase"], "failed");
    const Json::Value primary = channel("primary");
    EXPECT_EQ(primary["route"], "relay");
    EXPECT_EQ(receiverOf(primary)["end"], "complete");
}

TEST_F(TransferHostsTest, ASenderWithTwoAdaptersReportsTheFirstOneThatIsUp)
{
    linkSenderToReceiver();
    linkBothToService();
    routeBetweenNetworks();
    startService();

    // The premise: the system lists the link to the receiver first.
    const auto indexes =
        senderHost->run("cat", {"/sys/class/net/lan0/ifindex", "/sys/class/net/wan0/ifindex"});
    ASSERT_EQ(indexes.exitCode, 0) << indexes.err;
    std::istringstream in(indexes.out);
    int lanIndex = 0, wanIndex = 0;
    in >> lanIndex >> wanIndex;
    ASSERT_LT(lanIndex, wanIndex);

    struct Case
    {
        std::string what;
        bool lanUp;
        std::string reported;
    };
    const std::vector<Case> cases = {
        // Not the adapter that leads to the service: the first in the list.
        {"both adapters up", true, SenderLanAddress},
        {"the first adapter down", false, SenderWanAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        senderHost->ip({"link", "set", "lan0", c.lanUp ? "up" : "down"});
        if (c.lanUp) {
            ASSERT_TRUE(senderHost->waitUntilRunning("lan0"));
        }
        const std::string inbox = work + "/inbox-" + (c.lanUp ? "up" : "down");
        transferDirect(inbox);
        EXPECT_EQ(channel("primary")["sender"]["device_ip"], c.reported);
    }
}
