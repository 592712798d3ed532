// A device room over a history of 100,000 entries of that one device: the
// time to show the first page, the time of each further page as the user
// scrolls to the top, and the growth of the process's resident memory after
// 1,000 entries are on screen. The room runs offscreen on a real
// "history.DB"; its rows go through the program's own list and cards.
//
// usage: parcelora-room-bench [WORK_DIR [ENTRIES_TO_SCROLL]]
// With PARCELORA_ROOM_SHOT=FILE.png it also saves a picture of the first page,
// and FILE-scrolled.png of the list scrolled half way up what was paged in.
#include "BenchSql.h"
#include "BenchSupport.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "NotificationDao.h"
#include "PeerDevDao.h"
#include "SlaveViewList.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using Clock = BenchSql::Clock;

constexpr int kEntries = 100000;
int kScrolled = 1000;
constexpr int kFilesPerEntry = 3;
// 2024-01-01 00:00 UTC; the entries are a minute apart from there.
constexpr qint64 kFirstTime = 1704067200;
const char* const kDevice = "peer-000";

using BenchSql::msSince;
using BenchSql::prepared;
using BenchSql::run;

// One transaction, rows as the program writes them: every entry of the one
// device, times rising, a mix of directions and outcomes.
void fill()
{
    QSqlDatabase db = QSqlDatabase::database();
    db.transaction();
    BenchSql::EntryInserts inserts;
    const int types[] = {0, 2, 3, 5};
    for (int i = 1; i <= kEntries; ++i) {
        const qint64 time = kFirstTime + qint64(i) * 60;
        const int type = types[i % 4];
        const int result = i % 7 == 0 ? 1 : 0;
        run(inserts.main,
            {i, type, time, result, kFilesPerEntry, kFilesPerEntry, 3000, result ? 1500 : 3000,
             QString::fromLatin1(kDevice), QStringLiteral("entry %1").arg(i), 0});
        for (int f = 0; f < kFilesPerEntry; ++f) {
            const QString name = QStringLiteral("picture-%1-%2.jpg").arg(i).arg(f);
            run(inserts.file,
                {name, QStringLiteral("/home/ann/Pictures/") + name, 1000, result ? 500 : 1000, i});
        }
        const QString key = QStringLiteral("%1").arg(100000 + i % 900000, 6, 10, QLatin1Char('0'));
        run(inserts.send24, {key, QStringLiteral("https://link.example/") + key, time + 86400, i});
    }
    db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(parcelora_resources);
    if (BenchSupport::askedForHelp(
            argc, argv,
            "usage: parcelora-room-bench [WORK_DIR [ENTRIES_TO_SCROLL]]\n"
            "With PARCELORA_ROOM_SHOT=FILE.png it also saves pictures of the room.\n"))
        return 0;
    std::unique_ptr<QTemporaryDir> temporary;
    QString work;
    if (argc > 1) {
        work = QString::fromLocal8Bit(argv[1]);
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        work = temporary->path();
    }
    if (argc > 2)
        kScrolled = std::max(8, atoi(argv[2]));
    const QString path = work + QStringLiteral("/history.DB");
    QFile::remove(path);
    HistoryDatabase::instance()->init(path);
    HistoryClock::setSource(
        [] { return QDateTime::fromSecsSinceEpoch(kFirstTime + qint64(kEntries + 10) * 60); });

    auto start = Clock::now();
    fill();
    std::printf("filled %d entries of one device in %.0f ms\n", kEntries, msSince(start));

    // In the program the device list has read the device table at start-up,
    // long before a room opens.
    PeerDevDao::instance();

    const long before = BenchSupport::statusKiB("VmRSS:");
    start = Clock::now();
    auto list = std::make_unique<SlaveViewList>(QString::fromLatin1(kDevice), nullptr);
    list->resize(600, 800);
    list->show();
    QCoreApplication::processEvents();
    const double firstPage = msSince(start);
    // A picture of the first page, to compare the cards' looks across changes.
    const QByteArray shot = qgetenv("PARCELORA_ROOM_SHOT");
    if (!shot.isEmpty())
        list->grab().save(QString::fromLocal8Bit(shot));

    // The same again with the widgets' one-time set-up (fonts, styles,
    // pictures) behind it, as when the user opens a second room.
    start = Clock::now();
    {
        SlaveViewList second(QString::fromLatin1(kDevice), nullptr);
        second.resize(600, 800);
        second.show();
        QCoreApplication::processEvents();
    }
    const double warmFirstPage = msSince(start);

    std::vector<double> pages;
    int shown = 4;
    while (shown < kScrolled) {
        start = Clock::now();
        list->asyncLoad();
        QCoreApplication::processEvents();
        // Rows taken out go when control is back in the event loop; this
        // loop has none, so it lets them go as the program's would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pages.push_back(msSince(start));
        ++shown;
    }
    const long after = BenchSupport::statusKiB("VmRSS:");
    // And one half way up the scrolled entries, drawn from rows that were
    // off screen until then.
    if (!shot.isEmpty()) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        QString scrolled = QString::fromLocal8Bit(shot);
        scrolled.insert(scrolled.lastIndexOf(QLatin1Char('.')), QStringLiteral("-scrolled"));
        list->grab().save(scrolled);
    }
    auto meanOf = [&](size_t from, size_t to) {
        double total = 0;
        for (size_t i = from; i < to; ++i)
            total += pages[i];
        return total / double(to - from);
    };
    std::printf("pages 1-100 mean %.2f ms, pages 897-996 mean %.2f ms\n", meanOf(0, 100),
                meanOf(pages.size() - 100, pages.size()));
    std::sort(pages.begin(), pages.end());
    double sum = 0;
    for (double p : pages)
        sum += p;
    std::printf("first page (4 entries): %.1f ms cold, %.1f ms in a second room (target under "
                "100 ms)\n",
                firstPage, warmFirstPage);
    std::printf("further pages: %zu, mean %.2f ms, median %.2f ms, 95th %.2f ms, max %.2f ms "
                "(target under 30 ms each)\n",
                pages.size(), sum / pages.size(), pages[pages.size() / 2],
                pages[pages.size() * 95 / 100], pages.back());
    std::printf("rows in the list: %d; resident memory %ld KiB before, %ld KiB after %d "
                "entries: growth %.1f MiB (target under 50 MiB)\n",
                list->count(), before, after, kScrolled, (after - before) / 1024.0);
    list.reset();
    HistoryDao::deleteInstance();
    NotificationDao::deleteInstance();
    PeerDevDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    return 0;
}
