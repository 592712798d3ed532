#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace Updater {

// The updater's view of the main program's "config.ini": only the update URL.
class GlobalConfig
{
public:
    static GlobalConfig* instance();
    static void deleteInstance();

    virtual ~GlobalConfig();

    // Opens "config.ini" in the per-user data folder; writes nothing.
    void load();
    // UPDATEURL as stored, else the built-in default.
    QString updateUrl() const;

    static QString defaultUpdateUrl();
    // The file load() opens.
    static QString configFilePath();

private:
    GlobalConfig();

    std::unique_ptr<QSettings> m_settings;
    const QString m_keyName = QStringLiteral("UPDATEURL");
};

} // namespace Updater
