// Writes one history entry into a database file under a file-size limit, so
// that the kernel ends the process (SIGXFSZ) while the entry is being
// written. Used to show that a crash leaves no part of an entry behind.
//
//     parcelora_db_crashwriter <database> <file count> <size limit in bytes>

#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryInfo.h"
#include "Send24Info.h"
#include "TransFileStateList.h"

#include <QCoreApplication>
#include <QDateTime>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    QCoreApplication app(argc, argv);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    HistoryDatabase::instance()->init(QString::fromLocal8Bit(argv[1]));
    const int count = std::atoi(argv[2]);
    TransFileStateList files;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("crash-%1-").arg(i) + QString(200, QLatin1Char('x'));
        files.append(TransFileState(QString::number(i), "/data/" + name, name, 1, 1, 5));
    }
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1714564800);
    HistoryInfo info(0, 0, files, when, Send24Info("424242", "", when.addDays(1), false));
    info.setPeerDev(QStringLiteral("crash-peer"));

    const rlim_t limit = std::strtoull(argv[3], nullptr, 10);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);

    const int id = HistoryDao::instance()->writeHistory(info);
    std::printf("written %d\n", id);
    HistoryDao::deleteInstance();
    HistoryDatabase::deleteInstance();
    return 0;
}
