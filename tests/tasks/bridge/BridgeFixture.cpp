/*
 * Sets up and takes down the world each bridge case runs in. SetUp clears the user folders,
 * shortens the core's delays, gives the HTTP server a free loopback port, installs a wired network
 * and starts the service double. It then fills GlobalConfig with the double's addresses, a fresh
 * inbox and a profile, and only after that initialises FileLogWriter and TaskManager. TearDown
 * releases keepAlive and the task manager first, then the other singletons, and only then the
 * double and the process-wide core settings. The helpers register accounts on the double, or run
 * core tasks of other devices with `option` and a credential the caller owns.
 */
#include "BridgeFixture.h"

#include "CachePath.h"
#include "DeviceCredentialHolder.h"
#include "FileLogWriter.h"
#include "GlobalConfig.h"
#include "InfoProvider.h"
#include "PasswordEncoder.h"
#include "ProxyAuthPrompt.h"
#include "RecordingListener.h"
#include "TaskManager.h"
#include "TestEnvironment.h"
#include "WritablePathChecker.h"
#include "push_Fixture.h"

#include <velkaro/runtime/Delays.h>
#include <velkaro/service/CloseNearbyTask.h>
#include <velkaro/transfer/DownloadLinkSharingTask.h>
#include <velkaro/transport/HttpServer.h>

#include <QDir>

namespace BridgeTest {

using ParceloraTest::TestEnvironment;

void BridgeFixture::SetUp()
{
    // Settings, history and logs of an earlier case in this process start over.
    TestEnvironment::resetUserFolders();
    Velkaro::Delays::setDivisor(20);
    Velkaro::HttpServer::setPorts({TestEnvironment::freeLoopbackPort()});
    Velkaro::NetworkFacts::install(std::make_shared<PushTest::WiredNetwork>());
    service = std::make_unique<ParceloraTest::TestService>();

    // Made before the settings so that RECVPATH can point at it.
    m_inbox = makeFolder("inbox");
    GlobalConfig* config = GlobalConfig::instance();
    config->init();
    config->setApiUrl(QString::fromStdString(service->apiUrl()));
    config->setPushUrl(QString::fromStdString(service->pushUrl()));
    config->setRecvPath(QString::fromStdString(m_inbox));
    config->setProfile(QString::fromUtf8("B\xc3\xbcro \xe2\x9c\x93"));
    config->setFileLog(true);
    // Both are initialised only after every setting above is in place.
    FileLogWriter::instance()->init();
    TaskManager::instance()->init();
    Velkaro::DownloadLinkSharingTask::setPartnerUrl(service->baseUrl());
}

void BridgeFixture::TearDown()
{
    keepAlive.clear();
    // The task manager and credential holder go before the settings singletons; the double is
    // reset only after all of them.
    TaskManager::deleteInstance();
    DeviceCredentialHolder::deleteInstance();
    ProxyAuthPrompt::install(nullptr);
    TaskManager::setAnalyticsSink(nullptr);
    Velkaro::BaseTask::setLogHandlers(nullptr, nullptr);
    Velkaro::BaseTask::setEventHandler(nullptr);
    FileLogWriter::deleteInstance();
    GlobalConfig::deleteInstance();
    InfoProvider::deleteInstance();
    PasswordEncoder::deleteInstance();
    WritablePathChecker::deleteInstance();
    CachePath::deleteInstance();
    service.reset();
    Velkaro::NetworkFacts::install(nullptr);
    Velkaro::HttpServer::setPorts({});
    Velkaro::Delays::setDivisor(1);
}

void BridgeFixture::useKnownDevice(const std::string& id, const std::string& password)
{
    service->addDevice(id, password);
    GlobalConfig::instance()->setDevice(QString::fromStdString(id),
                                        QString::fromStdString(password));
}

void BridgeFixture::logInUser(const std::string& userId, const std::string& password)
{
    service->addUser(userId, password);
    // Unlike useKnownDevice, this writes nothing to GlobalConfig; only the shared credential
    // carries the user.
    DeviceCredentialHolder::instance()->credential()->setUser(userId, password);
}

TaskBase* BridgeFixture::addTask(const ParamBase& request, SignalRecorder& receiver)
{
    // The receiver is passed by address, so it must outlive every signal the task sends.
    return TaskManager::instance()->addTask(&request, &receiver);
}

std::string BridgeFixture::makeFolder(const std::string& prefix)
{
    return TestEnvironment::makeTempDir(prefix);
}

std::string BridgeFixture::configText() const
{
    return ParceloraTest::readFile(GlobalConfig::instance()->configFilePath().toStdString());
}

std::string BridgeFixture::logText() const
{
    return ParceloraTest::readFile(
        (CachePath::instance()->getPath() + QStringLiteral("/log/zuv_0.log")).toStdString());
}

std::vector<int> BridgeFixture::runCore(Velkaro::BaseTask& task, DeviceCredential& credential)
{
    RecordingListener events;
    task.setCredential(&credential);
    task.setOption(option.viewFor(task));
    task.listener = events.hook();
    task.start();
    // join follows even when the wait failed, so the task has stopped before the local listener is
    // destroyed.
    EXPECT_TRUE(events.waitFinished());
    task.join();
    return events.codes();
}

std::string BridgeFixture::createKey(DeviceCredential& credential)
{
    Json::Value files(Json::arrayValue);
    // Sizes 1000 and 2345 give the key 3345 bytes in two files.
    for (auto [name, size] : {std::pair<const char*, int>{"a.txt", 1000}, {"b.jpg", 2345}}) {
        Json::Value file(Json::objectValue);
        file["name"] = name;
        file["size"] = size;
        files.append(file);
    }
    PushTest::CreateKeyTask create(files);
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function; the key is read
    // even when the run failed.
    EXPECT_EQ(runCore(create, credential).back(), 257);
    return create.answer["key"].asString();
}

void BridgeFixture::registerPeer(DeviceCredential& credential, const std::string& id)
{
    // Both sides get the same password: id "peer-pc" gets "pw-peer-pc".
    service->addDevice(id, "pw-" + id);
    credential.setDevice(id, "pw-" + id);
    Velkaro::CloseNearbyTask warmUp;
    const std::vector<int> codes = runCore(warmUp, credential);
    // Checked before back(), which would be undefined on an empty vector.
    ASSERT_FALSE(codes.empty());
    ASSERT_EQ(codes.back(), 257);
}

} // namespace BridgeTest
