#pragma once

#include "DevInfoMyList.h"
#include "DevInfoNearbyList.h"
#include "DevInfoQueryList.h"
#include "RecptKeyInfo.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A receiver with every slot a task can connect to. It records each call as
// one line ("finish 257", "keyinfo 042917 <link>", ...) with the values it
// carried, and whether it arrived on the GUI thread.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList calls() const { return m_calls; }
    // The calls whose line starts with the word.
    QStringList callsOf(const QString& word) const;
    int count(const QString& word) const { return callsOf(word).size(); }
    int offGuiThread() const { return m_offGuiThread; }

    // Runs the event loop until the condition holds; false after the time-out.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;
    bool waitForCall(const QString& word, int n = 1) const;

    TransFileStateList fileList;
    QList<TransFileState> fileStates;
    DevInfoMyList myDevices;
    DevInfoQueryList queriedDevices;
    DevInfoNearbyList nearbyDevices;
    RecptKeyInfo keyInfo;
    QString key;
    QDateTime expireTime;

public slots:
    void recvSigFinish(const int& code);
    void recvSigError(const int& code);
    void recvSigFileStateList(const TransFileStateList& files);
    void recvSigFileState(const TransFileState& file);
    void recvSigPeerDevID(const QString& devId);
    void recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expireTime);
    void recvSigKeyInfo(const QString& key, const QDateTime& expireTime);
    void recvSigTaskType(const TransTaskType& type);
    void recvSigNoResume(const QString& why);
    void recvSigDevInfoList(const DevInfoMyList& devices);
    void recvSigDevInfoList(const DevInfoQueryList& devices);
    void recvSigDevInfoList(const DevInfoNearbyList& devices);
    void recvSigRecptKeyInfo(const RecptKeyInfo& info);
    void recvSigResult(const int& result);
    void recvSigRecvKey(const QString& key);
    void recvSigRecvDoneKey(const QString& key, const QString& devId);

private:
    void record(const QString& line);

    QStringList m_calls;
    int m_offGuiThread = 0;
};
