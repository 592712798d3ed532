#pragma once

#include "Option.h"
#include "SignalRecorder.h"
#include "TestService.h"

#include <velkaro/rest/DeviceCredential.h>
#include <velkaro/runtime/BaseTask.h>

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

class ParamBase;
class TaskBase;

namespace BridgeTest {

// This device as the double knows it before the case starts.
constexpr const char* OwnId = "own-pc";
constexpr const char* OwnPassword = "own-secret";

// A case of the task bridge as the program runs it: the service double, the
// settings pointed at it (API and push addresses, receive folder, file log
// on), the core set up by TaskManager::init, short delays and a private
// local HTTP server port. Every singleton the case touched is deleted at its
// end.
class BridgeFixture : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // Stores DEVID and DEVPASSWORD of a device the double knows; before the
    // first task, which loads the shared credentials from the settings.
    void useKnownDevice(const std::string& id = OwnId, const std::string& password = OwnPassword);
    // A user of the double, logged in on the shared credentials (as after a
    // log-in).
    void logInUser(const std::string& userId, const std::string& password);

    TaskBase* addTask(const ParamBase& request, SignalRecorder& receiver);
    // The folder RECVPATH points to.
    std::string inbox() const { return m_inbox; }
    std::string makeFolder(const std::string& prefix);
    std::string configText() const;
    std::string logText() const;

    // Runs a core task of another device to its end; its codes.
    std::vector<int> runCore(Velkaro::BaseTask& task, DeviceCredential& credential);
    // A key of that device with two files of 1000 and 2345 bytes.
    std::string createKey(DeviceCredential& credential);
    // A second device the double knows, with a token already issued.
    void registerPeer(DeviceCredential& credential, const std::string& id);

    // Objects of the case that must end before the double: released first.
    std::vector<std::shared_ptr<void>> keepAlive;
    std::unique_ptr<ParceloraTest::TestService> service;
    // The program's options, for core tasks of other devices: they read the
    // same settings.
    Option option;

private:
    std::string m_inbox;
};

} // namespace BridgeTest
