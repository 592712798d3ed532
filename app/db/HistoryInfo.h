#pragma once

#include "Send24Info.h"
#include "TransCountInfo.h"
#include "TransFileStateList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One history entry: a MAIN row with its counts and its key and link part.
// The optional members remember whether they were given, so that storing an
// entry can tell a value that was set (even to empty) from one that was not.
class HistoryInfo
{
public:
    // The invalid record that lookups return when they find nothing.
    HistoryInfo();
    // An entry read from the database.
    HistoryInfo(int id, int type, int result, const TransCountInfo& counts, const QDateTime& time,
                const Send24Info& send24);
    // An entry made from a finished transfer; the counts are computed when
    // it is stored.
    HistoryInfo(int type, int result, const TransFileStateList& files, const QDateTime& time,
                const Send24Info& send24);

    int id() const { return m_id; }
    int type() const { return m_type; }
    int result() const { return m_result; }
    TransFileStateList files() const { return m_files; }
    TransCountInfo countInfo() const { return m_countInfo; }
    QDateTime time() const { return m_time; }
    Send24Info send24Info() const { return m_send24Info; }

    QString peerDev() const { return m_peerDev; }
    void setPeerDev(const QString& peerDev);
    bool isPeerDevSet() const { return m_peerDevSet; }

    QString comment() const { return m_comment; }
    void setComment(const QString& comment);
    bool isCommentSet() const { return m_commentSet; }

    QString recvPath() const { return m_recvPath; }
    void setRecvPath(const QString& recvPath);
    bool isRecvPathSet() const { return m_recvPathSet; }

    bool isReceived() const { return m_received; }
    void setReceived(bool received);
    bool isReceivedSet() const { return m_receivedSet; }

    bool isExpended() const { return m_expended; }
    void setExpended(bool expended);
    bool isExpendedSet() const { return m_expendedSet; }

    QByteArray thumb() const { return m_thumb; }
    void setThumb(const QByteArray& thumb);
    bool isThumbSet() const { return m_thumbSet; }

    bool isValid() const { return m_valid; }

private:
    int m_id = -1;
    int m_type = 255;
    int m_result = 1;
    TransFileStateList m_files;
    TransCountInfo m_countInfo;
    QDateTime m_time;
    Send24Info m_send24Info;
    QString m_peerDev;
    QString m_comment;
    QString m_recvPath;
    bool m_received = false;
    bool m_expended = false;
    QByteArray m_thumb;
    bool m_peerDevSet = false;
    bool m_commentSet = false;
    bool m_recvPathSet = false;
    bool m_expendedSet = false;
    bool m_receivedSet = false;
    bool m_thumbSet = false;
    bool m_valid = false;
};
