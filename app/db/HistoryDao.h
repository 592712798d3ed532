#pragma once

#include "DeviceSummary.h"
#include "HistoryInfo.h"
#include "Send24Info.h"
#include "TransFileStateList.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>

class HistoryDatabase;

// The access object of the transfer history: MAIN (one row per finished
// transfer), FILE (its files), SEND24 (its key and link) and RECVSHAREDEV
// (which devices received which share link). Rows of these tables are never
// deleted: hiding takes the place of deletion. Stateless; the shared object
// works on the program's connection on the GUI thread, one made on another
// connection works on that connection's thread.
class HistoryDao
{
public:
    // On the given connection, which outlives this object.
    explicit HistoryDao(HistoryDatabase* database);

    static HistoryDao* instance();
    static void deleteInstance();

    // Writing a finished transfer and changing it afterwards.
    // The new entry's ID, or -1 when nothing was stored. The MAIN, FILE and
    // SEND24 rows of an entry are written together or not at all.
    int writeHistory(const HistoryInfo& info);
    // How far an entry written in steps got; a fresh one has not started.
    struct EntrySteps
    {
        int mainId = -1;
        int filesWritten = 0;
        bool done = false;
    };
    // The same entry written in short transactions, so that the file's write
    // lock is never held for long: the MAIN row first, marked as being
    // written (HIDE 2, which every reader leaves out as it leaves out hidden
    // entries), then the files a batch at a time, then the key and link with
    // the mark taken off. Each call takes the next step; false when it
    // failed, steps staying where they were for a later call to go on from.
    // steps.done once the entry is whole, its ID in steps.mainId.
    bool writeNextStep(const HistoryInfo& info, EntrySteps& steps);
    int insertMain(const HistoryInfo& info, int hide = 0);
    bool existsAtTime(const QString& peerDev, quint32 time);
    bool insertFiles(int mainId, const HistoryInfo& info);
    // Files first to first + count of the entry's list.
    bool insertFiles(int mainId, const TransFileStateList& files, int first, int count);
    bool insertSend24(int mainId, const HistoryInfo& info);
    bool updateComment(int mainId, const QString& comment);
    bool setReceivedByKey(const QString& key, bool received, const QDateTime& now);
    void hideHistory(int id);
    void hideShareLinkHistory();
    void hideHistoryOfPeer(const QString& peerDev);

    // Share links and the devices they reached.
    QDateTime send24ExpireTime(const QString& key);
    bool refreshSend24ExpireTime(int mainId, const QDateTime& expireTime);
    bool setSend24Refreshed(int mainId, bool refreshed);
    void updateCommentAndExpireTime(int mainId, const QString& comment,
                                    const QDateTime& expireTime);
    bool recvShareDevExists(const QString& devId, int mainId);
    bool showRecvShareDev(const QString& devId, int mainId);
    int addRecvShareDev(const QString& devId, const QString& key, const QDateTime& now);
    void hideRecvShareDev(const QString& devId, int mainId);
    void hideRecvShareDevsOf(const QString& devId);

    // Reading entries back. Only visible entries (HIDE 0) are returned or
    // counted, except where noted.
    HistoryInfo readHistory(const QSqlQuery& query, int id, const Send24Info& send24);
    Send24Info send24Info(int mainId);
    TransFileStateList fileList(int mainId);
    QList<HistoryInfo> historyList(const QString& sql, const QVariantList& values);
    HistoryInfo historyById(int id);
    HistoryInfo latestShareLink();
    HistoryInfo latestOfDevice(const QString& devId);
    HistoryInfo historyByKeyAndPeer(const QString& key, const QString& peerDev,
                                    const QDateTime& now);
    HistoryInfo latestResumable(const QString& peerDev, const QDateTime& now);
    int resumableCount(const QString& peerDev, const QDateTime& now);
    // The same for every device at once, into the summaries of the devices
    // the map holds; others are skipped. The time of latestOfDevice:
    void addLatestTimes(QHash<QString, DeviceSummary>& summaries);
    // resumableCount and the time of latestResumable:
    void addResumable(QHash<QString, DeviceSummary>& summaries, const QDateTime& now);
    int incompleteShareLinkCount(const QDateTime& now);
    // Hidden entries included.
    int mainIdByKey(const QString& key, const QDateTime& now);
    bool isShareLinkKey(const QString& key, const QDateTime& now);
    QList<HistoryInfo> shareLinkPage(const QDateTime& before, int limit);
    QList<HistoryInfo> devicePage(const QString& devId, const QDateTime& before, int limit);
    // The same pages after a cursor of time and ID: entries earlier than
    // before, or of that second with an ID below beforeId, newest first and
    // of one second by falling ID. Entries that share a second at a page's
    // edge are thus neither skipped nor repeated.
    QList<HistoryInfo> shareLinkPage(const QDateTime& before, int beforeId, int limit);
    QList<HistoryInfo> devicePage(const QString& devId, const QDateTime& before, int beforeId,
                                  int limit);

    // Files an entry written in steps stores in one step.
    static constexpr int kFilesPerStep = 1000;
    // HIDE of an entry whose steps are not all taken.
    static constexpr int kBeingWritten = 2;

private:
    HistoryDao() = default;

    HistoryDatabase* db() const;

    HistoryInfo singleHistory(const QString& sql, const QVariantList& values);
    int firstInt(const QString& sql, const QVariantList& values, int fallback);

    // Null: the program's connection.
    HistoryDatabase* m_database = nullptr;

    static std::unique_ptr<HistoryDao> s_instance;
};
