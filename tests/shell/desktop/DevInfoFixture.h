#pragma once

#include "../../base/ShellTestSupport.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace ShellTest {

// What the device-info cache is written from: a user's data folder with its
// settings ("config.ini", the registry value "datapath"), the known-device
// store in a real "history.DB", and the program's pictures. Every singleton
// it touched is deleted when it goes.
class DevInfoFixture
{
public:
    DevInfoFixture();
    ~DevInfoFixture();
    DevInfoFixture(const DevInfoFixture&) = delete;
    DevInfoFixture& operator=(const DevInfoFixture&) = delete;

    // A visible device of the known-device store.
    void addDevice(const QString& id, const QString& profile,
                   const QString& osType = QStringLiteral("android"),
                   const QByteArray& thumb = QByteArray());
    void hideDevice(const QString& id);

    // The cache folder and its files.
    std::string folder() const;
    std::string path(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;

    const UserFolders& user() const { return m_user; }

private:
    UserFolders m_user;
};

} // namespace ShellTest
