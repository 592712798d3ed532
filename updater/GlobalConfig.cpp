/*
 * Keeps one lazily made GlobalConfig that opens the per-user config.ini and answers the update URL
 * from it. load() must run before updateUrl() can read the file; until then the built-in address
 * is returned.
 */
#include "GlobalConfig.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace Updater {

namespace {
std::unique_ptr<GlobalConfig> g_instance;

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) +
           QStringLiteral("/config");
}
} // namespace

GlobalConfig* GlobalConfig::instance()
{
    // Made on the first call. After deleteInstance the next call makes a fresh one with no
    // settings loaded.
    if (!g_instance)
        g_instance.reset(new GlobalConfig());
    return g_instance.get();
}

void GlobalConfig::deleteInstance()
{
    g_instance.reset();
}

GlobalConfig::GlobalConfig() = default;

GlobalConfig::~GlobalConfig() = default;

QString GlobalConfig::configFilePath()
{
    return configFolder() + QStringLiteral("/config.ini");
}

void GlobalConfig::load()
{
    QString folder = configFolder();
    // Owner-only permissions are set only when the folder is made here; a folder that already
    // exists keeps its own.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        // The main program keeps secrets in this folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_settings = std::make_unique<QSettings>(configFilePath(), QSettings::IniFormat);
}

QString GlobalConfig::updateUrl() const
{
    if (!m_settings)
        return defaultUpdateUrl();
    return m_settings->value(m_keyName, defaultUpdateUrl()).toString();
}

QString GlobalConfig::defaultUpdateUrl()
{
    return QStringLiteral("https://update.parcelora.example/desktop/windows/version.php");
}

} // namespace Updater
