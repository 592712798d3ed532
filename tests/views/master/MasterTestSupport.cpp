/*
 * Helpers that the master view tests share. They reset the user folders, then open the config and
 * history database, fill the device, notification and history tables with the rows a case needs,
 * and tear every singleton down again. openDatabase comes first in a case, because the add helpers
 * reach the tables through the DAO singletons on the database it opens. closeAll undoes both,
 * together with the rooms panel a case installed.
 */
#include "MasterTestSupport.h"

#include "DevInfoWriter.h"
#include "DeviceIconProvider.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "MasterDevItem.h"
#include "MasterHomeItem.h"
#include "MasterList.h"
#include "MasterWidget.h"
#include "MyDevListManager.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "ShareView.h"
#include "SlaveStateProvider.h"
#include "TestEnvironment.h"
#include "UserInfoWidget.h"
#include "WheelEventSender.h"

#include <QCoreApplication>
#include <QEvent>

namespace MasterTest {

void openDatabase()
{
    // The database and settings an earlier case of the process left are not
    // this case's: devices and notifications of the same ids would add up.
    ParceloraTest::TestEnvironment::resetUserFolders();
    GlobalConfig::instance()->init();
    HistoryDatabase::instance()->init();
}

void closeAll()
{
    // Clears the installed rooms panel before any view goes, so no view still reaches a panel such
    // as a case's FakeRooms, which lives only as long as the case.
    RoomsPanelState::install(nullptr);
    MasterWidget::deleteInstance();
    MasterHomeItem::deleteInstance();
    ShareView::deleteInstance();
    UserInfoWidget::deleteInstance();
    // Deletions that the view singletons posted with deleteLater run here, while the data
    // singletons below are still alive; only after that are the data layers, the database and the
    // config deleted, in that order.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DevInfoWriter::deleteInstance();
    WheelEventSender::deleteInstance();
    SlaveStateProvider::deleteInstance();
    MyDevListManager::deleteInstance();
    DeviceIconProvider::deleteInstance();
    NotificationDao::deleteInstance();
    HistoryDao::deleteInstance();
    PeerDevDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
}

void addDevice(const QString& devId, int type, const QString& profile, bool hasPushId)
{
    PeerDevDao* devices = PeerDevDao::instance();
    // The display name is the id with "-name" added, so "dev1" is stored as "dev1-name"; the push
    // id flag goes into the info and the trailing byte array is empty.
    devices->insertDevice(PeerDevInfo(devId, devId + QStringLiteral("-name"), profile,
                                      QStringLiteral("android"), hasPushId, QByteArray()),
                          type);
    // Type and visibility are set again after the insert, so the row ends with the given type and
    // is not hidden.
    devices->setType(devId, type);
    devices->setHidden(devId, false);
}

void addNotifications(const QString& peer, int count)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        // Each index gives its own key (100000, 100001, …), so count calls give count separate
        // rows, each valid for an hour from now.
        const RecptKeyInfo key(QStringLiteral("%1").arg(100000 + i), QStringLiteral("Ann"), peer,
                               now, now.addSecs(3600), 1, 10, QStringLiteral("hi"), QByteArray());
        NotificationDao::instance()->addNotification(NotificationInfo(key, now));
    }
}

void addResumable(const QString& peer)
{
    TransFileStateList files;
    files.append(TransFileState(QStringLiteral("0"), QStringLiteral("/data/a"), QStringLiteral("a"),
                                1000, 500, 8));
    const QDateTime now = QDateTime::currentDateTime();
    // The entry began a minute ago and its key stays valid for another hour, which is what makes
    // it resumable.
    HistoryInfo info(5, 1, files, now.addSecs(-60),
                     Send24Info(QStringLiteral("654321"), QString(), now.addSecs(3600), false));
    info.setPeerDev(peer);
    HistoryDao::instance()->writeHistory(info);
}

QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 12), QTime(hour, minute));
}

QStringList ids(const MasterList& list)
{
    return list.deviceIds();
}

} // namespace MasterTest
