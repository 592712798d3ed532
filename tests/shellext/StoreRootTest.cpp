// The extension and the main program find the registry store on their own;
// with the same environment they must find the same folder.
#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "compat/RegistryPath.h"

#include <platform/RegistryStore.h>
#include <platform/UserHome.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>

using ParceloraTest::ChildProcess;
using ParceloraTest::ScopedEnv;

namespace {

// The home folder of this user's passwd entry, as getent reports it.
std::string passwdHome()
{
    const auto result = ChildProcess::run("getent", {"passwd", std::to_string(::geteuid())});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream fields(result.out);
    std::string field;
    for (int i = 0; i < 6 && std::getline(fields, field, ':'); ++i) {
    }
    return field;
}

TEST(StoreRootTest, BothSidesFindTheSameStoreWhateverHomeSays)
{
    const std::string home = passwdHome();
    ASSERT_FALSE(home.empty());
    struct Case
    {
        const char* what;
        const char* home;
        std::string root;
    };
    const Case cases[] = {
        {"HOME set", "/r/home", "/r/home/.config/parcelora/registry"},
        {"HOME unset: the passwd entry", nullptr, home + "/.config/parcelora/registry"},
        {"HOME empty: the passwd entry", "", home + "/.config/parcelora/registry"},
    };
    ScopedEnv noRoot("PARCELORA_REGISTRY_ROOT", nullptr);
    ScopedEnv noConfigHome("XDG_CONFIG_HOME", nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv homeAsGiven("HOME", c.home);
        EXPECT_EQ(ShellCompat::RegistryPath::root(), c.root);
        EXPECT_EQ(Platform::RegistryStore::defaultRoot().toStdString(), c.root);
        // The main program's other configuration (the autostart entry) lives
        // under the same folder.
        EXPECT_EQ(Platform::UserHome::configFolder().toStdString() + "/parcelora/registry", c.root);
    }
}

} // namespace
