#include "BridgeFixture.h"
#include "DeviceCredentialHolder.h"
#include "FileLogWriter.h"
#include "GlobalConfig.h"
#include "ServiceTasks.h"
#include "TaskDownload.h"
#include "TaskLinkSharingDownload.h"
#include "TaskManager.h"
#include "TaskUpload.h"
#include "transfer_Fixture.h"

#include "ParamLinkSharingDownload.h"
#include "ParamUpload.h"

#include <velkaro/runtime/Json.h>
#include <velkaro/runtime/Log.h>
#include <velkaro/service/LoginUserTask.h>
#include <velkaro/transfer/DownloadLinkSharingTask.h>

#include <QCoreApplication>
#include <QDir>

#include <dirent.h>

#include <functional>
#include <mutex>
#include <typeinfo>

// What the bridge does around the requests: which task a request becomes,
// teardown with tasks running, the save of a new device registration, the
// event log line, the options and the core's set-up.

namespace {

using namespace BridgeTest;

class BridgeLifecycleTest : public BridgeFixture
{
public:
    // Runs one request to its end; the receiver's calls.
    QStringList runToEnd(const ParamBase& request)
    {
        SignalRecorder recorder;
        TaskBase* task = addTask(request, recorder);
        EXPECT_NE(task, nullptr);
        if (!task)
            return {};
        EXPECT_TRUE(recorder.waitFor([task] { return !task->isRunning(); }));
        task->join();
        QCoreApplication::sendPostedEvents();
        return recorder.calls();
    }

    // An answer the double holds back for ten minutes.
    static Json::Value heldAnswer()
    {
        Json::Value held(Json::objectValue);
        held["delay_ms"] = 600000;
        Json::Value answers(Json::arrayValue);
        answers.append(held);
        return answers;
    }

    static int threadCount()
    {
        int count = 0;
        if (DIR* dir = ::opendir("/proc/self/task")) {
            while (const dirent* entry = ::readdir(dir))
                count += entry->d_name[0] != '.' ? 1 : 0;
            ::closedir(dir);
        }
        return count;
    }

    // The value of a key in config.ini as the file holds it.
    std::string storedValue(const std::string& key) const
    {
        const std::string text = configText();
        const std::string prefix = "\n" + key + "=";
        const size_t at = text.find(prefix);
        if (at == std::string::npos)
            return std::string();
        const size_t start = at + prefix.size();
        return text.substr(start, text.find('\n', start) - start);
    }
};

// A request kind no task serves.
class ParamStranger : public ParamKind<ParamStranger>
{
};

// A kind derived from a known one is still a kind of its own.
class ParamUpdateDeviceLater : public ParamUpdateDevice
{
public:
    std::unique_ptr<ParamBase> clone() const override
    {
        return std::make_unique<ParamUpdateDeviceLater>(*this);
    }
};

TEST_F(BridgeLifecycleTest, ARequestOfAnotherClassBecomesNoTask)
{
    SignalRecorder recorder;
    const ParamStranger stranger;
    const ParamUpdateDeviceLater derived;
    EXPECT_EQ(TaskManager::instance()->addTask(nullptr, &recorder), nullptr);
    EXPECT_EQ(TaskManager::instance()->addTask(&stranger, &recorder), nullptr);
    EXPECT_EQ(TaskManager::instance()->addTask(&derived, &recorder), nullptr);
    EXPECT_EQ(TaskManager::instance()->taskCount(), 0);
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(BridgeLifecycleTest, EachRequestBecomesTheTaskOfItsExactClass)
{
    useKnownDevice();
    SignalRecorder recorder;
    TaskBase* link = addTask(ParamLinkSharingDownload("ABCD1234", "", ""), recorder);
    EXPECT_NE(dynamic_cast<TaskLinkSharingDownload*>(link), nullptr);
    EXPECT_EQ(dynamic_cast<TaskDownload*>(link), nullptr);
    TaskBase* download = addTask(ParamDownload("123456", "", ""), recorder);
    EXPECT_NE(dynamic_cast<TaskDownload*>(download), nullptr);
    // A registration carries a log-in's fields but is no log-in.
    TaskBase* registration = addTask(ParamRegUser("new@example.com", "new-secret"), recorder);
    ASSERT_NE(registration, nullptr);
    EXPECT_TRUE(typeid(*registration) == typeid(TaskRegUser));
    EXPECT_EQ(TaskManager::instance()->taskCount(), 3);
}

// A core task that reports a key and a file list but keeps its results in
// other types than the transfer tasks do.
class LyingCoreTask : public Velkaro::BaseTask
{
public:
    ~LyingCoreTask() override { stopAndJoin(); }

    boost::any getValue(int key) const override
    {
        if (key == Velkaro::TransferTask::VALUE_MODE)
            return 2;
        return std::wstring(L"not what you expect");
    }

protected:
    int request() override
    {
        postEvent(PREPARING, Velkaro::TransferTask::PREPARING_UPDATED_KEY, &m_key);
        postEvent(PREPARING, Velkaro::TransferTask::PREPARING_UPDATED_FILE_LIST, &m_files);
        return 200;
    }
    const char* taskName() const override { return "task_lying"; }

private:
    std::wstring m_key = L"424242";
    std::vector<Velkaro::TransferTask::FileState*> m_files;
};

class LyingUpload : public TaskUpload
{
public:
    using TaskUpload::TaskUpload;

protected:
    std::unique_ptr<Velkaro::BaseTask> createCoreTask() const override
    {
        return std::make_unique<LyingCoreTask>();
    }
};

TEST_F(BridgeLifecycleTest, ResultsOfAnotherTypeAreReadAsEmpty)
{
    SignalRecorder recorder;
    LyingUpload task(ParamUpload(TransFileStateList(), ParamUpload::ByKey, "", ""), &recorder);
    task.start();
    ASSERT_TRUE(recorder.waitForCall("finish"));
    task.join();
    QCoreApplication::sendPostedEvents();
    // The mode was no Mode, the link and the peer no UTF-8 string, the expiry
    // no int: each is read as empty, and nothing else happens.
    EXPECT_EQ(recorder.calls(),
              (QStringList{"keyinfo 424242 ", "peer ", "filelist 0", "finish 257"}));
    EXPECT_EQ(recorder.expireTime, QDateTime::fromSecsSinceEpoch(0));
}

TEST_F(BridgeLifecycleTest, DeleteInstanceWithTasksRunningEndsEveryThread)
{
    useKnownDevice();
    ASSERT_EQ(runToEnd(ParamUpdateDevice()), QStringList{"finish 257"});
    TaskManager::deleteInstance();
    const int before = threadCount();

    // Three tasks that would run for minutes: a search the double holds, the
    // push listener's long poll and a send that waits for its receiver.
    service->script("/api/v1/device/nearby/search", heldAnswer());
    const std::string file = makeFolder("outbox") + "/waiting.bin";
    TransferTest::makeFile(file, "waiting");
    TransFileStateList files;
    files.append(TransFileState("0", QString::fromStdString(file), "waiting.bin", 0, 0, 1));
    SignalRecorder recorder;
    addTask(ParamNearby(), recorder);
    addTask(ParamRecptKey(), recorder);
    addTask(ParamUpload(files, ParamUpload::ByKey, QString(), QByteArray()), recorder);
    ASSERT_TRUE(service->waitForRequests("/api/v1/device/nearby/search", 1));
    ASSERT_TRUE(service->waitForRequests("/push/v1/sub", 1));
    ASSERT_TRUE(service->waitForRequests("/transfer/ts1/send", 1));
    EXPECT_GT(threadCount(), before);

    TaskManager::deleteInstance();
    EXPECT_LE(threadCount(), before);
}

TEST_F(BridgeLifecycleTest, ANewDeviceRegistrationLandsInConfigIni)
{
    // No device stored: the first task registers one.
    ASSERT_EQ(runToEnd(ParamUpdateDevice()), QStringList{"finish 257"});
    const Json::Value devices = service->state()["devices"];
    ASSERT_EQ(devices.size(), 1u);
    const std::string id = devices.getMemberNames().front();
    const std::string password = devices[id]["password"].asString();
    EXPECT_EQ(DeviceCredentialHolder::instance()->credential()->deviceId(), id);

    ASSERT_TRUE(SignalRecorder().waitFor([&] { return storedValue("DEVID") == id; }))
        << configText();
    // Stored scrambled, read back plain.
    EXPECT_FALSE(storedValue("DEVPASSWORD").empty());
    EXPECT_EQ(configText().find(password), std::string::npos);
    EXPECT_EQ(GlobalConfig::instance()->getDevPassword().toStdString(), password);

    // The next start of the program loads the stored registration and
    // registers nothing.
    TaskManager::deleteInstance();
    DeviceCredentialHolder::deleteInstance();
    ASSERT_EQ(runToEnd(ParamUpdateDevice()), QStringList{"finish 257"});
    EXPECT_EQ(service->requests("/api/v1/device/create").size(), 1u);
    EXPECT_EQ(service->requests("/api/v1/auth/device").size(), 2u);
    EXPECT_EQ(storedValue("DEVID"), id);
}

TEST_F(BridgeLifecycleTest, EveryEventIsLoggedWithTheCoreTasksClass)
{
    useKnownDevice();
    ASSERT_EQ(runToEnd(ParamUpdateDevice()), QStringList{"finish 257"});
    const std::string log = logText();
    EXPECT_NE(log.find("N7Velkaro16UpdateDeviceTaskE PREPARING:PREPARING_UPDATED_AUTH_TOKEN\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("N7Velkaro16UpdateDeviceTaskE FINISHED:FINISHED_SUCCESS\r\n"),
              std::string::npos);
    // The core's own lines, each on its own line.
    EXPECT_NE(log.find("[REQ] " + service->apiUrl() + "auth/device"), std::string::npos);
    EXPECT_EQ(log.find("\n\r\n"), std::string::npos);
}

TEST_F(BridgeLifecycleTest, WithoutALogFileTheCoreIsGivenNoLineHandler)
{
    // A handler makes the core word a line for every request, its whole
    // body included; with no file to keep them they are not asked for.
    EXPECT_TRUE(Velkaro::logEnabled());
    GlobalConfig::instance()->setFileLog(false);
    FileLogWriter::deleteInstance();
    FileLogWriter::instance()->init();
    TaskManager::instance()->init();
    EXPECT_FALSE(Velkaro::logEnabled());

    // The program's start with the setting on gives it one again.
    GlobalConfig::instance()->setFileLog(true);
    FileLogWriter::instance()->init();
    TaskManager::instance()->init();
    EXPECT_TRUE(Velkaro::logEnabled());
}

TEST_F(BridgeLifecycleTest, OptionAnswersFollowTheSettingsWhileATaskRuns)
{
    useKnownDevice();
    service->script("/api/v1/device/update", heldAnswer());
    SignalRecorder recorder;
    TaskBase* task = addTask(ParamUpdateDevice(), recorder);
    ASSERT_TRUE(service->waitForRequests("/api/v1/device/update", 1));
    ASSERT_TRUE(task->isRunning());
    const Option& option = task->option();
    GlobalConfig* config = GlobalConfig::instance();

    // Defaults of the settings that have one.
    EXPECT_TRUE(option.renameOnConflict());
    EXPECT_TRUE(option.keepFileTime());
    EXPECT_FALSE(option.useProxy());
    EXPECT_EQ(option.getValue("never_stored"), "");

    struct Change
    {
        const char* name;
        std::function<void()> change;
        std::function<bool()> answered;
    };
    const std::string folder = makeFolder("elsewhere");
    const Change changes[] = {
        {"PROXY_USERNAME", [&] { config->setProxyUsername("proxy-user"); },
         [&] { return option.proxyUser() == "proxy-user"; }},
        {"PROXY_PASSWORD", [&] { config->setProxyPassword(QString::fromUtf8("p\xc3\xa4ss")); },
         [&] { return option.proxyPassword() == "p\xc3\xa4ss"; }},
        {"USE_IE_PROXY", [&] { config->setUseIeProxy(true); }, [&] { return option.useProxy(); }},
        {"OVERWRITEFLAG", [&] { config->setOverwriteFlag(true); },
         [&] { return !option.renameOnConflict(); }},
        {"PRESERVEFILETIMEFLAG", [&] { config->setPreserveFileTimeFlag(false); },
         [&] { return !option.keepFileTime(); }},
        {"RECVPATH", [&] { config->setRecvPath(QString::fromStdString(folder)); },
         [&] { return option.downloadFolder() == QString::fromStdString(folder).toStdWString(); }},
        {"PROFILE", [&] { config->setProfile(QString::fromUtf8("\xc3\x96lkanne")); },
         [&] { return option.profileName() == L"\u00d6lkanne"; }},
        {"APIURL", [&] { config->setApiUrl("http://127.0.0.1:9/api/v1/"); },
         [&] { return option.apiUrl() == "http://127.0.0.1:9/api/v1/"; }},
        {"PUSHURL", [&] { config->setPushUrl("http://127.0.0.1:9/push/v1/"); },
         [&] { return option.pushUrl() == "http://127.0.0.1:9/push/v1/"; }},
        {"raw_auth_key", [&] { option.setValue("auth_key", "k\xc3\xa9y"); },
         [&] {
             return option.getValue("auth_key") == "k\xc3\xa9y" &&
                    config->getRawValue("auth_key") == QString::fromUtf8("k\xc3\xa9y");
         }},
    };
    for (const Change& c : changes) {
        c.change();
        EXPECT_TRUE(c.answered()) << c.name;
    }
    EXPECT_TRUE(task->isRunning());

    // The fixed answers.
    EXPECT_EQ(option.pushId(), "");
    EXPECT_TRUE(option.parallelTransfer());
    EXPECT_EQ(option.timeout(), 0);
    EXPECT_EQ(option.secure(), 0);
    EXPECT_EQ(option.region(), "");
    EXPECT_TRUE(option.watch());
    EXPECT_TRUE(option.skipIdentical());

    // The persisted value is in config.ini once the settings are written.
    EXPECT_TRUE(recorder.waitFor(
        [this] { return configText().find("raw_auth_key=") != std::string::npos; }));
}

TEST_F(BridgeLifecycleTest, EachCoreTaskGetsTheViewOfItsOwnOptions)
{
    const Velkaro::UploadTask upload(std::vector<std::wstring>(),
                                     Velkaro::TransferTask::MODE_DIRECT, std::wstring());
    const Velkaro::DownloadLinkSharingTask link(L"ABCD1234", std::wstring());
    const Velkaro::PushListenerTask listener(true);
    const Velkaro::LoginUserTask logIn("u", "p");
    EXPECT_NE(dynamic_cast<const Velkaro::UploadTask::Option*>(option.viewFor(upload)), nullptr);
    EXPECT_NE(dynamic_cast<const Velkaro::DownloadLinkSharingTask::Option*>(option.viewFor(link)),
              nullptr);
    EXPECT_NE(dynamic_cast<const Velkaro::PushListenerTask::Option*>(option.viewFor(listener)),
              nullptr);
    EXPECT_NE(dynamic_cast<const Velkaro::AuthBaseTask::Option*>(option.viewFor(logIn)), nullptr);
    // Each view answers with the same settings.
    EXPECT_EQ(option.viewFor(upload)->apiUrl(), service->apiUrl());
    EXPECT_EQ(option.viewFor(link)->apiUrl(), service->apiUrl());
}

TEST_F(BridgeLifecycleTest, InitHandsTheSettingsAndProductStringsToTheCore)
{
    useKnownDevice();
    GlobalConfig::instance()->setPartnerUrl("http://127.0.0.1:9/partner");
    GlobalConfig::instance()->setApiKey("0123456789abcdef0123456789abcdef");
    TaskManager::instance()->init();

    EXPECT_EQ(Velkaro::DownloadLinkSharingTask::partnerUrl(), "http://127.0.0.1:9/partner");
    EXPECT_EQ(Velkaro::appName, "Parcelora Desktop V2");
    EXPECT_EQ(Velkaro::appVersion, "3.5.17");
    EXPECT_EQ(Velkaro::osVersion, "0.0.5");
    EXPECT_EQ(Velkaro::deviceLanguage, "en");
    // The double knows only the built-in key.
    EXPECT_EQ(runToEnd(ParamUpdateDevice()), (QStringList{"error 513", "finish 259"}));

    GlobalConfig::instance()->setApiKey(GlobalConfig::DefaultApiKey);
    TaskManager::instance()->init();
    EXPECT_EQ(runToEnd(ParamUpdateDevice()), QStringList{"finish 257"});
    const std::string profile =
        Velkaro::jsonToCompactText(service->state()["devices"][OwnId]["profile"]);
    EXPECT_NE(profile.find("Parcelora Desktop V2"), std::string::npos) << profile;
}

TEST_F(BridgeLifecycleTest, TheCoresAnalyticsEventsReachTheSink)
{
    useKnownDevice();
    std::mutex mutex;
    QStringList events;
    TaskManager::setAnalyticsSink(
        [&](const QString& category, const QString& action, const QString& label, const QString&) {
            std::lock_guard<std::mutex> lock(mutex);
            events.append(category + "/" + action + "/" + label);
        });
    EXPECT_EQ(runToEnd(ParamDelKey("999999")), (QStringList{"error 522", "finish 259"}));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(events.filter("/task_error/error_no_exist_key").size() == 1)
        << events.join(" ").toStdString();
}

} // namespace
