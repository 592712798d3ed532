/*
 * Loads the test resources, initialises the global config and opens a history database under the
 * cache path, so the known-device store and the user's devinfo folder can be prepared for the
 * cache writer. Tests add or hide devices through PeerDevDao and use the file helpers on paths
 * inside the devinfo folder. The destructor deletes every singleton it lists, so the next fixture
 * starts from new instances.
 */
#include "DevInfoFixture.h"

#include "CachePath.h"
#include "DevInfoWriter.h"
#include "DeviceIconProvider.h"
#include "GlobalConfig.h"
#include "HistoryDatabase.h"
#include "LunchOnBoot.h"
#include "PasswordEncoder.h"
#include "PeerDevDao.h"
#include "WidgetTestSupport.h"
#include "WritablePathChecker.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ShellTest {

DevInfoFixture::DevInfoFixture()
{
    WidgetTest::loadResources();
    GlobalConfig::instance()->init();
    // The database file lives under CachePath's folder, so that singleton is created here as well.
    HistoryDatabase::instance()->init(CachePath::instance()->getPath() +
                                      QStringLiteral("/history.DB"));
}

DevInfoFixture::~DevInfoFixture()
{
    DevInfoWriter::deleteInstance();
    DeviceIconProvider::deleteInstance();
    PeerDevDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
    WritablePathChecker::deleteInstance();
    PasswordEncoder::deleteInstance();
    LunchOnBoot::deleteInstance();
    CachePath::deleteInstance();
}

void DevInfoFixture::addDevice(const QString& id, const QString& profile, const QString& osType,
                               const QByteArray& thumb)
{
    // The id is used as both of the first two fields. An insert result of -1 fails the assertion,
    // which returns only from addDevice, so the caller's test continues.
    ASSERT_NE(PeerDevDao::instance()->insertDevice(
                  PeerDevInfo(id, id, profile, osType, false, thumb), PeerDevDao::Ordinary),
              -1)
        << id.toStdString();
}

void DevInfoFixture::hideDevice(const QString& id)
{
    // The result of setHidden is not checked; an unknown id is not reported.
    PeerDevDao::instance()->setHidden(id, true);
}

std::string DevInfoFixture::folder() const
{
    // Every file helper below resolves names inside this folder.
    return m_user.dataFolder() + "/devinfo";
}

std::string DevInfoFixture::path(const std::string& name) const
{
    return folder() + "/" + name;
}

bool DevInfoFixture::exists(const std::string& name) const
{
    return std::filesystem::exists(path(name));
}

std::string DevInfoFixture::read(const std::string& name) const
{
    return ParceloraTest::readFile(path(name));
}

void DevInfoFixture::write(const std::string& name, const std::string& bytes) const
{
    ParceloraTest::writeFile(path(name), bytes);
}

} // namespace ShellTest
