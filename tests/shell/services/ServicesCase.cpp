/*
 * Sets up and tears down each background-services case: fresh user folders and test service, a
 * config.ini whose URLs point at that service, and helpers for delays, registry values and polling
 * the service. Settings are written to disk before GlobalConfig reads them. Teardown deletes the
 * singletons a case may have created, removes the firewall hook and restores the delay divisor,
 * all before the service and folders go away.
 */
#include "ServicesCase.h"

#include "AppDelays.h"
#include "CachePath.h"
#include "FirewallManager.h"
#include "GASender.h"
#include "GlobalConfig.h"
#include "IronSender.h"
#include "LunchOnBoot.h"
#include "PasswordEncoder.h"
#include "UpdateChecker.h"
#include "WritablePathChecker.h"

#include <platform/Firewall.h>
#include <platform/RegistryStore.h>

#include <QCoreApplication>
#include <QTest>

#include <filesystem>

namespace ServicesTest {

void ServicesCase::SetUp()
{
    WidgetCase::SetUp();
    m_user = std::make_unique<ShellTest::UserFolders>();
    m_service = std::make_unique<ParceloraTest::TestService>();
    // The update query and the analytics hits expect this same version, 3.5.17.
    QCoreApplication::setApplicationVersion(QLatin1String(Version));
}

void ServicesCase::TearDown()
{
    UpdateChecker::deleteInstance();
    GASender::deleteInstance();
    IronSender::deleteInstance();
    FirewallManager::deleteInstance();
    Platform::Firewall::install(nullptr);
    GlobalConfig::deleteInstance();
    WritablePathChecker::deleteInstance();
    CachePath::deleteInstance();
    PasswordEncoder::deleteInstance();
    LunchOnBoot::deleteInstance();
    AppDelays::setDivisor(1);
    m_service.reset();
    m_user.reset();
    WidgetCase::TearDown();
}

void ServicesCase::startSettings(const std::map<std::string, std::string>& extraKeys)
{
    std::map<std::string, std::string> keys = {
        {"UPDATEURL", updateUrl()},
        {"ANALYTICSURL", service().baseUrl() + "/analytics"},
        {"PINGURL", service().baseUrl() + "/ping"},
    };
    // Assignment lets an extra key replace a default, such as a test's own UPDATEURL aimed at a
    // closed port.
    for (const auto& key : extraKeys)
        keys[key.first] = key.second;
    std::string text = "[General]\n";
    for (const auto& key : keys)
        text += key.first + "=" + key.second + "\n";
    const std::string folder = user().dataFolder() + "/config";
    std::filesystem::create_directories(folder);
    ParceloraTest::writeFile(folder + "/config.ini", text);
    // init reads the file only after it is written; to change keys, a test deletes the
    // GlobalConfig instance and calls this again.
    GlobalConfig::instance()->init();
}

void ServicesCase::shortenDelays(int divisor)
{
    AppDelays::setDivisor(divisor);
}

void ServicesCase::setRegistryValue(const QString& name, const QString& value)
{
    ASSERT_TRUE(Platform::RegistryStore().writeString(
        Platform::RegistryStore::Hive::CurrentUser, QString::fromLatin1(GlobalConfig::RegistryKey),
        name, value));
}

Json::Value ServicesCase::waitForEntries(const std::string& controlPath, size_t count)
{
    Json::Value entries;
    const bool arrived = QTest::qWaitFor(
        [&] {
            entries = service().control("GET", controlPath);
            // At least count, not exactly: the list may hold more, and a timeout only records a
            // failure and returns whatever was last fetched.
            return entries.size() >= count;
        },
        int(ParceloraTest::TestDelays::Deadline.count()));
    EXPECT_TRUE(arrived) << entries.size() << " of " << count << " at " << controlPath;
    return entries;
}

} // namespace ServicesTest
