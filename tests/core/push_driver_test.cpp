// The driver program's push commands as a user runs them: a listening driver
// prints the key another device pushes to it, and the key, device and nearby
// commands talk to the same double.

#include "push_Fixture.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include "velkaro/service/PublishNearbyTask.h"
#include "velkaro/service/PushKeyTask.h"

#include <algorithm>

#include <gmock/gmock.h>

#include <csignal>

using namespace Velkaro;
using ParceloraTest::ChildProcess;
using ParceloraTest::TestEnvironment;
using ::testing::HasSubstr;

namespace {

// A wired adapter with the given address (none when it is empty).
class SameNetwork : public NetworkFacts
{
public:
    explicit SameNetwork(std::string ip) : m_ip(std::move(ip)) {}
    std::optional<std::vector<NetworkAdapter>> adapters() const override
    {
        std::vector<NetworkAdapter> list;
        if (!m_ip.empty()) {
            NetworkAdapter eth;
            eth.name = "eth0";
            eth.up = true;
            eth.ipv4 = {m_ip};
            list.push_back(eth);
        }
        return list;
    }

private:
    std::string m_ip;
};

class DriverPush : public PushTest::ServiceFixture
{
protected:
    std::vector<std::string> driverArgs(const std::string& dataDir,
                                        std::vector<std::string> command) const
    {
        std::vector<std::string> args = {"--api-url",       service.apiUrl(), "--push-url",
                                         service.pushUrl(), "--data-dir",     dataDir};
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }

    static std::string driver() { return TestEnvironment::binDir() + "/parcelora-cli"; }

    // The device a request of the double came from, by its token.
    std::string deviceOf(const Json::Value& recorded)
    {
        const std::string header = recorded["headers"]["authorization"].asString();
        const std::string token = header.substr(std::string("Bearer ").size());
        return service.state()["tokens"][token]["device_id"].asString();
    }
};

} // namespace

TEST_F(DriverPush, ListenPrintsAPushedKeyUntilItIsStopped)
{
    const std::string dataDir = TestEnvironment::makeTempDir("driver");
    ChildProcess listener(driver(), driverArgs(dataDir, {"listen"}));
    ASSERT_TRUE(service.waitForRequests("/push/v1/sub", 1)) << listener.stderrText();
    const std::string listening = deviceOf(service.requests("/push/v1/sub")[0]);
    ASSERT_FALSE(listening.empty());

    DeviceCredential sender;
    registerDevice(sender, "dev-sender");
    const std::string number = createKey(sender)["key"].asString();
    PushKeyTask push(std::wstring(number.begin(), number.end()), listening, L"",
                     std::vector<unsigned char>());
    ASSERT_EQ(run(push, sender), std::vector<int>{257});

    const auto line =
        listener.waitForLine([](const std::string& l) { return l.rfind("key ", 0) == 0; });
    ASSERT_TRUE(line) << listener.stderrText();
    EXPECT_EQ(*line, "key " + number + " was sent to this device");

    // Being stopped is how listening ends: no failure to tell.
    listener.signal(SIGTERM);
    EXPECT_EQ(listener.waitForExit(), 0) << listener.stderrText();
    EXPECT_EQ(listener.stderrText(), "");
    // The registration made on the way is kept for the next run.
    EXPECT_THAT(ParceloraTest::readFile(dataDir + "/credential.json"), HasSubstr(listening));
}

TEST_F(DriverPush, KeyDeviceAndNearbyCommandsReportWhatTheServiceSays)
{
    const std::string dataDir = TestEnvironment::makeTempDir("driver");
    const auto cli = [&](std::vector<std::string> command) {
        return ChildProcess::run(driver(), driverArgs(dataDir, std::move(command)));
    };

    // The driver registers on its first command and is then a device nearby.
    const auto publish = cli({"nearby", "publish"});
    ASSERT_EQ(publish.exitCode, 0) << publish.err;
    EXPECT_EQ(publish.out, "TIMEOUT 600\n");
    const std::string driverDevice = deviceOf(service.requests("/api/v1/device/nearby/publish")[0]);

    // The driver reports the machine's own network; the other device joins it.
    const Json::Value driverFacts = bodyOf(service.requests("/api/v1/device/nearby/publish")[0]);
    const std::string driverIp = driverFacts.get("device_ip", "").asString();
    NetworkFacts::install(std::make_shared<SameNetwork>(driverIp));
    DeviceCredential other;
    registerDevice(other, "dev-other");
    PublishNearbyTask otherPublish;
    ASSERT_EQ(run(otherPublish, other), std::vector<int>{257});
    const auto nearby = cli({"devices", "nearby"});
    EXPECT_EQ(nearby.exitCode, 0) << nearby.err;
    if (driverIp.empty()) {
        // A machine without a network: nobody is nearby.
        EXPECT_EQ(nearby.out, "");
    } else {
        EXPECT_THAT(nearby.out, ::testing::StartsWith("dev-other\twindows\t"));
        EXPECT_EQ(std::count(nearby.out.begin(), nearby.out.end(), '\n'), 1);
    }

    const std::string number = createKey(other)["key"].asString();
    PushKeyTask push(std::wstring(number.begin(), number.end()), driverDevice, L"hallo",
                     std::vector<unsigned char>());
    ASSERT_EQ(run(push, other), std::vector<int>{257});

    const auto query = cli({"key", "query", number});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    EXPECT_THAT(query.out, HasSubstr("key: " + number + "\n"));
    EXPECT_THAT(query.out, HasSubstr("file_number: 2\n"));
    EXPECT_THAT(query.out, HasSubstr("file_size: 3345\n"));
    EXPECT_THAT(query.out, HasSubstr("comment: hallo\n"));
    EXPECT_THAT(query.out, HasSubstr("device_id: dev-other\n"));

    EXPECT_EQ(cli({"key", "reply", number, "ignore"}).exitCode, 0);
    EXPECT_EQ(service.control("GET", "pushed-keys")[0]["reply"], "ignore");

    const auto friends = cli({"devices", "friends", "dev-other", "dev-nobody"});
    EXPECT_EQ(friends.exitCode, 0) << friends.err;
    EXPECT_THAT(friends.out, HasSubstr("dev-other\twindows\t"));
    EXPECT_EQ(std::count(friends.out.begin(), friends.out.end(), '\n'), 1);

    // Someone else's key is unknown to the driver's device.
    const auto foreignDelete = cli({"key", "delete", number});
    EXPECT_EQ(foreignDelete.exitCode, 1);
    EXPECT_THAT(foreignDelete.err, HasSubstr("failed: there is no such key, or it has expired"));

    EXPECT_EQ(cli({"nearby", "close"}).exitCode, 0);
    EXPECT_FALSE(service.control("GET", "nearby").isMember(driverDevice));

    EXPECT_EQ(cli({"key", "reply", number, "maybe"}).exitCode, 2);
    EXPECT_EQ(cli({"devices", "mine"}).exitCode, 1) << "no user is logged in";
}
