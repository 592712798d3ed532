/*
 * Turns a TransInfoGroup into a HistoryInfo, then either stores it at once through HistoryDao or
 * hands it to a HistoryWriter that stores it on its own thread. The writer is made on the first
 * writeLater or writeStatementLater call. A limit set by limitPendingWrites before the writer
 * exists is applied when it is made, and a limit set after is passed on at once. The pending
 * queries answer false while there is no writer, so asking never creates one.
 */
#include "HistoryWriteHelper.h"

#include "AppDelays.h"
#include "GlobalConfig.h"
#include "HistoryDao.h"
#include "HistoryDatabase.h"
#include "HistoryWriter.h"
#include "ParamDownload.h"
#include "Send24Info.h"
#include "TransInfoGroup.h"

#include <velkaro/runtime/BaseTask.h>

#include <typeinfo>

std::unique_ptr<HistoryWriteHelper> HistoryWriteHelper::s_instance;

HistoryWriteHelper* HistoryWriteHelper::instance()
{
    if (!s_instance)
        s_instance.reset(new HistoryWriteHelper());
    return s_instance.get();
}

void HistoryWriteHelper::deleteInstance()
{
    s_instance.reset();
}

HistoryWriteHelper::HistoryWriteHelper() = default;

HistoryWriteHelper::~HistoryWriteHelper() = default;

int HistoryWriteHelper::write(const TransInfoGroup& record)
{
    return HistoryDao::instance()->writeHistory(makeHistoryInfo(record));
}

HistoryWriter& HistoryWriteHelper::writer()
{
    // A limit that limitPendingWrites recorded earlier must reach the new writer, or its entries
    // could wait on a lock with no end.
    if (!m_writer) {
        m_writer = std::make_unique<HistoryWriter>();
        if (m_writeLimit)
            m_writer->giveUpBy(*m_writeLimit);
    }
    return *m_writer;
}

void HistoryWriteHelper::writeLater(const TransInfoGroup& record, QObject* receiver,
                                    std::function<void(int id)> written)
{
    writer().write(makeHistoryInfo(record), HistoryDatabase::instance()->filePath(), receiver,
                   std::move(written));
}

void HistoryWriteHelper::writeStatementLater(const QString& filePath, const QString& sql,
                                             const QVariantList& values, QObject* receiver,
                                             std::function<void(int id)> stored)
{
    writer().writeStatement(sql, values, filePath, receiver, std::move(stored));
}

bool HistoryWriteHelper::hasPendingStatements() const
{
    // Answers without creating a writer.
    return m_writer && m_writer->hasPendingStatements();
}

void HistoryWriteHelper::afterPendingStatements(QObject* receiver, std::function<void()> done)
{
    // With nothing pending, done runs synchronously in the caller, before this returns.
    if (hasPendingStatements())
        writer().whenDone(receiver, std::move(done));
    else
        done();
}

bool HistoryWriteHelper::hasPendingWrites() const
{
    return m_writer && m_writer->isPending();
}

void HistoryWriteHelper::finishPendingWrites()
{
    if (m_writer)
        m_writer->finishPending();
}

void HistoryWriteHelper::limitPendingWrites()
{
    // Only the first call sets the limit, so later calls cannot move the single closing deadline
    // further out.
    if (m_writeLimit)
        return;
    m_writeLimit = std::chrono::steady_clock::now() + AppDelays::scaled(AppDelays::HistoryLockWait);
    if (m_writer)
        m_writer->giveUpBy(*m_writeLimit);
}

HistoryInfo HistoryWriteHelper::makeHistoryInfo(const TransInfoGroup& record)
{
    const int result = resultCode(record.status(), record.isUserCanceled());
    const QString recvPath = recvPathOf(record);
    // The key, link and expiry go into the entry's Send24Info part.
    const Send24Info send24(record.key(), record.link(), record.expireTime(), false);

    HistoryInfo info(record.type(), result, record.files(), record.time(), send24);
    // Only fields the record marks as set are copied, so a field the record never had stays unset
    // in the entry rather than set to empty.
    if (record.isPeerDevIdSet())
        info.setPeerDev(record.peerDevId());
    if (record.isCommentSet())
        info.setComment(record.comment());
    // An empty path is left unset, so every request other than a key download stores no receive
    // folder.
    if (!recvPath.isEmpty())
        info.setRecvPath(recvPath);
    if (record.isThumbnailSet())
        info.setThumb(record.thumbnail());
    return info;
}

int HistoryWriteHelper::resultCode(int status, bool userCanceled) const
{
    // For example, FINISHED_CANCEL with userCanceled true gives 3 and without it gives 2. Any
    // other status, including one that is not final, falls to 0.
    switch (status) {
    case Velkaro::BaseTask::FINISHED_ERROR:
        return 1;
    case Velkaro::BaseTask::FINISHED_CANCEL:
        return userCanceled ? 3 : 2;
    default:
        return 0;
    }
}

QString HistoryWriteHelper::recvPathOf(const TransInfoGroup& record) const
{
    // Exactly a key download: the link-sharing request derives from it but
    // does not save into the configured folder.
    const ParamBase* param = record.param();
    // The typeid comparison is exact, so a type derived from ParamDownload also yields an empty
    // path. param is dereferenced only after the null check.
    if (param == nullptr || typeid(*param) != typeid(ParamDownload))
        return QString();
    return GlobalConfig::instance()->getRecvPath();
}
