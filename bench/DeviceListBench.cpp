// The device list with 2,000 known devices, each with a transfer in the
// history, a third with a comment and a fifth with an unread notification:
// the time to build the list from the device table, the time to reload it,
// and the process's resident memory before and after, through the program's
// own list, entries and access objects under the offscreen platform. The data
// folder is a fresh temporary one. The machine's load average is printed
// beside the times, which depend on it.
//
// usage: parcelora-device-list-bench
// With PARCELORA_DEVICE_LIST_SHOT=FILE.png it also saves a picture of the list's
// top there, and one of its middle as FILE-middle.png.
#include "BenchSupport.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryInfo.h"
#include "MasterList.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "Send24Info.h"
#include "TransFileStateList.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDevices = 2000;
constexpr int kRounds = 3;

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QString deviceId(int i)
{
    return QStringLiteral("device-%1").arg(i, 4, 10, QLatin1Char('0'));
}

void isolate(const QString& root)
{
    for (const char* name : {"home", "config", "data", "cache", "run"})
        QDir().mkpath(root + "/" + name);
    ::setenv("HOME", qPrintable(root + "/home"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(root + "/config"), 1);
    ::setenv("XDG_DATA_HOME", qPrintable(root + "/data"), 1);
    ::setenv("XDG_CACHE_HOME", qPrintable(root + "/cache"), 1);
    ::setenv("XDG_RUNTIME_DIR", qPrintable(root + "/run"), 1);
    ::setenv("PARCELORA_REGISTRY_ROOT", qPrintable(root + "/registry"), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void fillDevices()
{
    QSqlDatabase db = QSqlDatabase::database();
    // A bench file needs no protection against power loss, and every entry
    // below commits on its own.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF"));
    const QStringList systems{QStringLiteral("android"), QStringLiteral("ios"),
                              QStringLiteral("windows"), QStringLiteral("osx")};
    db.transaction();
    for (int i = 0; i < kDevices; ++i) {
        PeerDevDao::instance()->insertDevice(
            PeerDevInfo(deviceId(i), QStringLiteral("Phone %1").arg(i),
                        QStringLiteral("Owner %1").arg(i), systems.at(i % systems.size()), true,
                        QByteArray()),
            PeerDevDao::Ordinary);
        if (i % 3 == 0)
            PeerDevDao::instance()->setLastComment(deviceId(i),
                                                   QStringLiteral("See you at %1").arg(i));
    }
    db.commit();
    // An entry is written in a transaction of its own, which cannot nest in
    // another.
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < kDevices; ++i) {
        TransFileStateList files;
        files.append(TransFileState(QStringLiteral("0"), QStringLiteral("/data/f"),
                                    QStringLiteral("f"), 1000, 1000, 5));
        HistoryInfo entry(2, 0, files, start.addSecs(i * 600), Send24Info());
        entry.setPeerDev(deviceId(i));
        HistoryDao::instance()->writeHistory(entry);
    }
    // Unread notifications for every fifth device.
    db.transaction();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kDevices; i += 5) {
        const RecptKeyInfo key(QString::number(100000 + i), QStringLiteral("Owner"), deviceId(i),
                               now, now.addSecs(3600), 1, 10, QStringLiteral("hi"), QByteArray());
        NotificationDao::instance()->addNotification(NotificationInfo(key, now.addSecs(-i)));
    }
    db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (BenchSupport::askedForHelp(argc, argv,
                                   "usage: parcelora-device-list-bench\n"
                                   "With PARCELORA_DEVICE_LIST_SHOT=FILE.png it also saves "
                                   "pictures of the list.\n"))
        return 0;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    isolate(root.path());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(parcelora_resources);
    GlobalConfig::instance()->init();
    HistoryDatabase::instance()->init();
    fillDevices();

    const long rssBefore = BenchSupport::statusKiB("VmRSS:");
    auto list = std::make_unique<MasterList>(nullptr);
    list->resize(320, 700);
    list->show();
    QCoreApplication::processEvents();

    Clock::time_point start = Clock::now();
    list->rebuild(PeerDevDao::instance()->recentDevices(), DevInfoMyList());
    QCoreApplication::processEvents();
    const double buildMs = msSince(start);
    const long rssBuilt = BenchSupport::statusKiB("VmRSS:");
    // A picture of the list's top, to compare its looks across changes.
    const QByteArray shot = qgetenv("PARCELORA_DEVICE_LIST_SHOT");
    if (!shot.isEmpty()) {
        const QString top = QString::fromLocal8Bit(shot);
        list->grab().save(top);
        // And of the middle, whose entries come into view only by scrolling.
        list->scrollToItem(list->item(list->count() / 2), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        QString middle = top;
        middle.insert(top.endsWith(QLatin1String(".png")) ? top.size() - 4 : top.size(),
                      QLatin1String("-middle"));
        list->grab().save(middle);
        list->scrollToTop();
        QCoreApplication::processEvents();
    }

    double reloadMs = 0;
    for (int round = 0; round < kRounds; ++round) {
        start = Clock::now();
        list->rebuild(PeerDevDao::instance()->recentDevices(), DevInfoMyList());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reloadMs += msSince(start);
    }
    const long rssAfter = BenchSupport::statusKiB("VmRSS:");

    std::printf("device list, %d devices (%d entries listed), load average %s\n", kDevices,
                list->count() - 1, qPrintable(loadAverage()));
    std::printf("  build   %8.1f ms\n", buildMs);
    std::printf("  reload  %8.1f ms (mean of %d)\n", reloadMs / kRounds, kRounds);
    std::printf("  RSS     %8.1f MiB before, %.1f MiB built (+%.1f), %.1f MiB after reloads, "
                "peak %.1f MiB\n",
                rssBefore / 1024.0, rssBuilt / 1024.0, (rssBuilt - rssBefore) / 1024.0,
                rssAfter / 1024.0, BenchSupport::statusKiB("VmHWM:") / 1024.0);
    list.reset();
    HistoryDatabase::deleteInstance();
    GlobalConfig::deleteInstance();
    return 0;
}
