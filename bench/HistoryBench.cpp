// History database at 100,000 entries: storing a finished transfer, paging a
// device's room and the share links, and building the device list, on a real
// "history.DB" through the program's own access objects. Each figure is
// measured twice on the same file: with the schema as the program makes it,
// and with every index the program adds dropped again, so the figures show
// what each index buys.
//
// usage: parcelora-history-bench [WORK_DIR]
#include "AppDelays.h"
#include "BenchSql.h"
#include "BenchSupport.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryInfo.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "Send24Info.h"
#include "TransFileStateList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = BenchSql::Clock;

constexpr int kEntries = 100000;
constexpr int kPeers = 200;
constexpr int kFilesPerEntry = 3;
constexpr int kNotifications = 10000;
// Every tenth entry is a share link, reached by one peer.
constexpr int kShareLinkEvery = 10;
constexpr int kWrites = 300;
constexpr int kPageSize = 20;
constexpr int kPages = 10;
constexpr int kRounds = 5;
// 2024-01-01 00:00 UTC; the entries are a minute apart from there.
constexpr qint64 kFirstTime = 1704067200;

QString peerName(int i)
{
    return QStringLiteral("peer-%1").arg(i, 3, 10, QLatin1Char('0'));
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

using BenchSql::msSince;
using BenchSql::prepared;
using BenchSql::run;

// Fills the file in one transaction, row by row as the program would have
// written them over the years: times increase, each peer's times are unique.
void fill()
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    BenchSql::EntryInserts inserts;
    QSqlQuery shared =
        prepared(QStringLiteral("INSERT INTO RECVSHAREDEV (DEVID, HIDE, MAINID) VALUES(?, 0, ?)"));
    for (int i = 1; i <= kEntries; ++i) {
        const qint64 time = kFirstTime + qint64(i) * 60;
        const bool link = i % kShareLinkEvery == 0;
        const QString peer = link ? QString(QLatin1String("")) : peerName(i % kPeers);
        const int type = link ? 1 : (i % 2 == 0 ? 0 : 2);
        const bool hidden = i % 97 == 0; // a few deleted entries
        run(inserts.main, {i, type, time, 0, kFilesPerEntry, kFilesPerEntry, 3000, 3000, peer,
                           QStringLiteral("entry %1").arg(i), hidden ? 1 : 0});
        for (int f = 0; f < kFilesPerEntry; ++f) {
            const QString name = QStringLiteral("picture-%1-%2.jpg").arg(i).arg(f);
            run(inserts.file, {name, QStringLiteral("/home/ann/Pictures/") + name, 1000, 1000, i});
        }
        const QString key = QStringLiteral("%1").arg(100000 + i % 900000, 6, 10, QLatin1Char('0'));
        run(inserts.send24, {key, QStringLiteral("https://link.example/") + key, time + 86400, i});
        if (link)
            run(shared, {peerName((i / kShareLinkEvery) % kPeers), i});
    }
    QSqlQuery notification = prepared(QStringLiteral(
        "INSERT INTO NOTIFICATION (KEY, PROFILE, PEERDEV, SENTTIME, EXPIRESTIME, FILECOUNT, "
        "FILESIZE, TIME, COMMENT) VALUES(?, 'Ann', ?, ?, ?, 1, 1000, ?, '')"));
    for (int i = 1; i <= kNotifications; ++i) {
        const qint64 time = kFirstTime + qint64(i) * 600 + 7;
        run(notification,
            {QStringLiteral("%1").arg(200000 + i), peerName(i % kPeers), time, time + 86400, time});
    }
    QSqlQuery device = prepared(
        QStringLiteral("INSERT INTO PEERDEVTABLENAME (DEVID, DEVNAME, HIDDEN, TYPE, CREATETIME) "
                       "VALUES(?, ?, 0, 0, ?)"));
    for (int i = 0; i < kPeers; ++i)
        run(device, {peerName(i), QStringLiteral("Device %1").arg(i), kFirstTime});
    db.commit();
}

struct Figure
{
    const char* what;
    double medianMs;
    double worstMs;
};

// Median and worst of several rounds of one operation, in milliseconds per
// operation.
Figure measure(const char* what, int perRound, const std::function<void()>& operation)
{
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < perRound; ++i)
            operation();
        rounds.push_back(msSince(start) / perRound);
    }
    std::sort(rounds.begin(), rounds.end());
    const Figure figure{what, rounds[rounds.size() / 2], rounds.back()};
    std::printf("  %-52s %12.3f %12.3f\n", figure.what, figure.medianMs, figure.worstMs);
    std::fflush(stdout);
    return figure;
}

void measureAll(qint64& nextTime)
{
    HistoryDao* history = HistoryDao::instance();
    PeerDevDao* devices = PeerDevDao::instance();
    const QDateTime far = at(kFirstTime + qint64(kEntries + 100000) * 60);

    int writer = 0;
    measure("write an entry (3 files)", kWrites / kRounds, [&] {
        TransFileStateList files;
        for (int f = 0; f < kFilesPerEntry; ++f) {
            const QString name = QStringLiteral("new-%1.jpg").arg(f);
            files.append(TransFileState(QString::number(f), QStringLiteral("/in/") + name, name,
                                        1000, 1000, 5));
        }
        // Several entries of one peer in the same second, as a burst of
        // transfers gives them, so the unique-time search runs too.
        HistoryInfo info(2, 0, files, at(nextTime + (writer / 3)),
                         Send24Info(QStringLiteral("654321"), QStringLiteral("https://l/654321"),
                                    at(nextTime + 86400), false));
        info.setPeerDev(peerName(writer % kPeers));
        if (history->writeHistory(info) == -1)
            throw std::runtime_error("write failed");
        ++writer;
    });
    nextTime += kWrites + 10;

    measure("room: first page of 20", kPeers / 4, [&, device = 0]() mutable {
        const QList<HistoryInfo> page =
            history->devicePage(peerName(device++ % kPeers), far, kPageSize);
        if (page.count() != kPageSize)
            throw std::runtime_error("short room page");
    });
    measure("room: 10 pages back", 4, [&, device = 0]() mutable {
        // Peers whose number ends in 0 only received share links; the others
        // have hundreds of entries.
        const QString peer = peerName(1 + device++ % 9);
        QDateTime before = far;
        for (int p = 0; p < kPages; ++p) {
            const QList<HistoryInfo> page = history->devicePage(peer, before, kPageSize);
            if (page.isEmpty())
                throw std::runtime_error("room ended early");
            before = page.last().time();
        }
    });
    measure("share links: first page of 20", 20, [&] {
        if (history->shareLinkPage(far, kPageSize).count() != kPageSize)
            throw std::runtime_error("short share-link page");
    });
    measure("room: files of an entry", 200, [&, id = 1]() mutable {
        history->fileList(id);
        id = id % kEntries + 397;
    });
    measure("device list (all ids)", 4, [&] {
        if (devices->recentDevices().count() != kPeers)
            throw std::runtime_error("device list incomplete");
    });
    measure("device list: 20 rows with latest entry and unread", 2, [&] {
        const QStringList ids = devices->recentDevices(kPageSize);
        for (const QString& id : ids) {
            history->latestOfDevice(id);
            NotificationDao::instance()->unreadCount(id, far);
            devices->device(id);
        }
    });
    measure("peers of history and notifications", 4, [&] {
        devices->mergeDeviceLists(devices->historyPeers(), devices->notificationPeers());
    });
}

QStringList programIndexes()
{
    QStringList names;
    QSqlQuery query(QSqlDatabase::database());
    query.exec(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name"));
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

void dropIndexes(const QStringList& names)
{
    for (const QString& name : names)
        QSqlQuery(QSqlDatabase::database()).exec(QStringLiteral("DROP INDEX ") + name);
}

void printTitle(const QString& title)
{
    std::printf("\n%s\n", qPrintable(title));
    std::printf("  %-52s %12s %12s\n", "operation", "median ms", "worst ms");
    std::fflush(stdout);
}

// The entry of a transfer of 100,000 files, as one transaction and in the
// writer's steps with its pauses: the time to store it, and the longest the
// file's write lock is held for it.
void measureLargeEntry(qint64& nextTime)
{
    constexpr int kLargeFiles = 100000;
    TransFileStateList files;
    for (int f = 0; f < kLargeFiles; ++f) {
        const QString name = QStringLiteral("large-%1.jpg").arg(f);
        files.append(
            TransFileState(QString::number(f), QStringLiteral("/in/") + name, name, 1000, 1000, 5));
    }
    HistoryInfo info(2, 0, files, at(nextTime),
                     Send24Info(QStringLiteral("765432"), QStringLiteral("https://l/765432"),
                                at(nextTime + 86400), false));
    info.setPeerDev(peerName(1));
    HistoryDao* history = HistoryDao::instance();

    const auto whole = Clock::now();
    if (history->writeHistory(info) == -1)
        throw std::runtime_error("large write failed");
    std::printf("an entry of %d files in one transaction: %.0f ms (the lock held throughout)\n",
                kLargeFiles, msSince(whole));

    HistoryDao::EntrySteps steps;
    double longest = 0;
    const auto stepped = Clock::now();
    while (!steps.done) {
        const auto step = Clock::now();
        if (!history->writeNextStep(info, steps))
            throw std::runtime_error("large write step failed");
        longest = std::max(longest, msSince(step));
        if (!steps.done)
            std::this_thread::sleep_for(AppDelays::HistoryWriteStepPause);
    }
    std::printf("the same in the writer's steps: %.0f ms, the lock held %.1f ms at most\n",
                msSince(stepped), longest);
    nextTime += 10;
}

} // namespace

int main(int argc, char** argv)
{
    if (BenchSupport::askedForHelp(argc, argv, "usage: parcelora-history-bench [WORK_DIR]\n"))
        return 0;
    std::unique_ptr<QTemporaryDir> ownDir;
    QString work;
    if (argc > 1) {
        work = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
        QDir().mkpath(work);
    } else {
        ownDir = std::make_unique<QTemporaryDir>();
        work = ownDir->path();
    }
    // Settings and logs the access objects might touch stay in the work
    // folder, away from the user's own.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (work + QStringLiteral("/home")).toLocal8Bit());
    qputenv("PARCELORA_REGISTRY_ROOT", (work + QStringLiteral("/registry")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QString path = work + QStringLiteral("/history.DB");
    QFile::remove(path);
    // The clock the expiry windows read stands at the end of the history.
    HistoryClock::setSource([] { return at(kFirstTime + qint64(kEntries) * 60 + 3600); });

    try {
        HistoryDatabase::instance()->init(path);
        const auto fillStart = Clock::now();
        fill();
        std::printf("history.DB at %s: %d entries of %d peers, %d files, %d notifications, "
                    "filled in %.0f ms\n",
                    qPrintable(path), kEntries, kPeers, kEntries * kFilesPerEntry, kNotifications,
                    msSince(fillStart));
        // A file from a version without the indexes: the first start of this
        // one builds them; later starts find them.
        dropIndexes(programIndexes());
        for (const char* start : {"first start on a file without indexes", "later start"}) {
            HistoryDatabase::deleteInstance();
            const auto openStart = Clock::now();
            HistoryDatabase::instance()->init(path);
            std::printf("%s: open, upgrade, indexes: %.1f ms\n", start, msSince(openStart));
        }
        const auto seedStart = Clock::now();
        PeerDevDao::instance();
        std::printf("device table seeding (once per configuration) and the look for devices "
                    "without a row: %.1f ms\n",
                    msSince(seedStart));
        const auto missingStart = Clock::now();
        PeerDevDao::instance()->addMissingDevices();
        std::printf("the look for devices without a row (every start): %.1f ms\n",
                    msSince(missingStart));

        qint64 nextTime = kFirstTime + qint64(kEntries + 1000) * 60;
        const QStringList indexes = programIndexes();
        printTitle(QStringLiteral("with the program's schema (indexes: %1)")
                       .arg(indexes.isEmpty() ? QStringLiteral("none")
                                              : indexes.join(QStringLiteral(", "))));
        measureAll(nextTime);
        measureLargeEntry(nextTime);
        if (!indexes.isEmpty()) {
            dropIndexes(indexes);
            printTitle(QStringLiteral("without them"));
            measureAll(nextTime);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "history benchmark failed: %s\n", error.what());
        return 1;
    }
    PeerDevDao::deleteInstance();
    NotificationDao::deleteInstance();
    HistoryDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    return 0;
}
