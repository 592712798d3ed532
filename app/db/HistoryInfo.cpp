/*
 * Builds history entries in three ways: the invalid default stamped with the history clock's
 * current time, an entry read back with its ID and counts, and an entry made from a transfer's
 * files that has no ID yet. Each optional field has a setter that also raises that field's flag.
 */
#include "HistoryInfo.h"

#include "HistoryClock.h"

// Only the time is filled in, and m_valid stays false, so isValid() tells callers that a lookup
// found nothing.
HistoryInfo::HistoryInfo() : m_time(HistoryClock::now()) {}

HistoryInfo::HistoryInfo(int id, int type, int result, const TransCountInfo& counts,
                         const QDateTime& time, const Send24Info& send24)
    : m_id(id), m_type(type), m_result(result), m_countInfo(counts), m_time(time),
      m_send24Info(send24), m_valid(true)
{
}

// The ID stays -1 and the counts stay default-built, because the entry has no row yet.
HistoryInfo::HistoryInfo(int type, int result, const TransFileStateList& files,
                         const QDateTime& time, const Send24Info& send24)
    : m_type(type), m_result(result), m_files(files), m_time(time), m_send24Info(send24),
      m_valid(true)
{
}

void HistoryInfo::setPeerDev(const QString& peerDev)
{
    // The flag is raised even when the value is empty.
    m_peerDev = peerDev;
    m_peerDevSet = true;
}

void HistoryInfo::setComment(const QString& comment)
{
    m_comment = comment;
    m_commentSet = true;
}

void HistoryInfo::setRecvPath(const QString& recvPath)
{
    m_recvPath = recvPath;
    m_recvPathSet = true;
}

void HistoryInfo::setReceived(bool received)
{
    m_received = received;
    m_receivedSet = true;
}

void HistoryInfo::setExpended(bool expended)
{
    m_expended = expended;
    m_expendedSet = true;
}

void HistoryInfo::setThumb(const QByteArray& thumb)
{
    m_thumb = thumb;
    m_thumbSet = true;
}
