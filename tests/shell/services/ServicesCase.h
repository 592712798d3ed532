#pragma once

#include "ShellTestSupport.h"
#include "TestService.h"
#include "WidgetTestSupport.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

namespace ServicesTest {

// A case of the background services: its own user folders, the service
// double, and "config.ini" pointing the update check, analytics and pings at
// the double before the settings are opened. Every singleton a case may have
// touched is deleted afterwards, and the delays are back at their production
// values.
class ServicesCase : public WidgetTest::WidgetCase
{
protected:
    static constexpr const char* Version = "3.5.17";

    void SetUp() override;
    void TearDown() override;

    // Opens the settings with the double's addresses and these extra keys.
    void startSettings(const std::map<std::string, std::string>& extraKeys = {});
    // Shortens every delay of the application by this factor.
    static void shortenDelays(int divisor);
    // Writes a per-user registry value of the program.
    void setRegistryValue(const QString& name, const QString& value);
    // Runs the event loop (where the program's requests and timers live)
    // until the double's list at this control path holds count entries;
    // returns the list.
    Json::Value waitForEntries(const std::string& controlPath, size_t count);

    std::string updateUrl() const { return service().baseUrl() + "/update/version.php"; }
    ParceloraTest::TestService& service() const { return *m_service; }
    const ShellTest::UserFolders& user() const { return *m_user; }

private:
    std::unique_ptr<ShellTest::UserFolders> m_user;
    std::unique_ptr<ParceloraTest::TestService> m_service;
};

} // namespace ServicesTest
