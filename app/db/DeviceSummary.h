#pragma once

#include "PeerDevInfo.h"

#include <QDateTime>
#include <QString>

// What the device list shows of one device as the database holds it: the
// device's row, the newest stored activity, the unread and resumable marks.
// Times without a row behind them are epoch 0 (activity) or invalid.
class DeviceSummary
{
public:
    DeviceSummary() = default;
    explicit DeviceSummary(const QString& devId);

    QString devId() const { return m_devId; }
    // False when another program's lock on the database kept part of it
    // from being read: the rest then says nothing either.
    bool isComplete() const { return m_complete; }
    void setComplete(bool complete) { m_complete = complete; }

    // The visible row; invalid when the device has none or it is hidden.
    PeerDevInfo record() const { return m_record; }
    void setRecord(const PeerDevInfo& record) { m_record = record; }
    // The stored type, hidden rows included; 0 without a row.
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    QDateTime createTime() const { return m_createTime; }
    void setCreateTime(const QDateTime& time) { m_createTime = time; }
    // Of the visible row only.
    QString lastComment() const { return m_lastComment; }
    void setLastComment(const QString& comment) { m_lastComment = comment; }

    // The newest visible history entry with the device (share links it
    // received included) and the newest notification from it.
    QDateTime latestHistoryTime() const { return m_latestHistory; }
    void setLatestHistoryTime(const QDateTime& time) { m_latestHistory = time; }
    QDateTime latestNotificationTime() const { return m_latestNotification; }
    void setLatestNotificationTime(const QDateTime& time) { m_latestNotification = time; }
    // The newer of both; epoch 0 when the device has neither.
    QDateTime storedActivity() const;

    int unreadCount() const { return m_unread; }
    void setUnreadCount(int count) { m_unread = count; }
    int resumableCount() const { return m_resumable; }
    // The time of the newest resumable entry; invalid when there is none.
    QDateTime latestResumableTime() const { return m_latestResumable; }
    void setResumable(int count, const QDateTime& latest);

private:
    QString m_devId;
    bool m_complete = true;
    PeerDevInfo m_record;
    int m_type = 0;
    QDateTime m_createTime;
    QString m_lastComment;
    QDateTime m_latestHistory;
    QDateTime m_latestNotification;
    int m_unread = 0;
    int m_resumable = 0;
    QDateTime m_latestResumable;
};
