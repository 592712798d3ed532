#pragma once

#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QString>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ShellTest {

using ParceloraTest::ScopedEnv;

// A fresh home, data folder, XDG config folder and registry root for one
// case, so cases of one process never see each other's files. The program's
// names are set as the application object sets them.
class UserFolders
{
public:
    UserFolders()
        : m_root(ParceloraTest::TestEnvironment::makeTempDir("user")),
          m_home("HOME", makeFolder(m_root + "/home")),
          m_data("XDG_DATA_HOME", makeFolder(m_root + "/data")),
          m_config("XDG_CONFIG_HOME", makeFolder(m_root + "/config")),
          m_registry("PARCELORA_REGISTRY_ROOT", m_root + "/registry")
    {
        QCoreApplication::setOrganizationName("Tolquin");
        QCoreApplication::setApplicationName("Parcelora");
    }

    const std::string& root() const { return m_root; }
    std::string home() const { return m_root + "/home"; }
    std::string dataFolder() const { return m_root + "/data/Tolquin/Parcelora"; }
    std::string registryRoot() const { return m_root + "/registry"; }
    std::string configFolder() const { return m_root + "/config"; }

private:
    static std::string makeFolder(const std::string& path)
    {
        std::filesystem::create_directories(path);
        return path;
    }

    std::string m_root;
    ScopedEnv m_home;
    ScopedEnv m_data;
    ScopedEnv m_config;
    ScopedEnv m_registry;
};

inline mode_t modeOf(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace ShellTest
