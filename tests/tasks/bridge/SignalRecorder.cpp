/*
 * Records each signal a task delivers to its slots as one text line. It also keeps the latest file
 * list, device lists, key and expiry in public fields for inspection. Callers query the lines by
 * their first word, or run the event loop until a condition on them holds. Each line also counts
 * toward offGuiThread when it arrives outside the application object's thread.
 */
#include "SignalRecorder.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

// Matches on the whole first word: "finish" picks "finish 257", but "key" does not pick "keyinfo
// 042917", because only the word alone or the word followed by a space counts.
QStringList SignalRecorder::callsOf(const QString& word) const
{
    QStringList out;
    for (const QString& call : m_calls) {
        if (call == word || call.startsWith(word + QLatin1Char(' ')))
            out.append(call);
    }
    return out;
}

bool SignalRecorder::waitFor(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) const
{
    // qWaitFor keeps processing events while it waits, so queued signals reach the slots; the
    // milliseconds are narrowed to int, which the 60 second default fits easily.
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

bool SignalRecorder::waitForCall(const QString& word, int n) const
{
    // Counts every matching line so far, so calls recorded before the wait count toward n: with
    // two "finish" lines already present, n = 2 returns at once.
    return waitFor([this, word, n] { return count(word) >= n; });
}

void SignalRecorder::record(const QString& line)
{
    // Compares with the application object's thread, so an application object has to exist before
    // any slot runs.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        ++m_offGuiThread;
    m_calls.append(line);
}

void SignalRecorder::recvSigFinish(const int& code)
{
    record(QStringLiteral("finish %1").arg(code));
}

void SignalRecorder::recvSigError(const int& code)
{
    record(QStringLiteral("error %1").arg(code));
}

void SignalRecorder::recvSigFileStateList(const TransFileStateList& files)
{
    // The whole list is replaced, while each single file state below is appended, so fileStates
    // keeps every update in arrival order.
    fileList = files;
    record(QStringLiteral("filelist %1").arg(files.count()));
}

void SignalRecorder::recvSigFileState(const TransFileState& file)
{
    fileStates.append(file);
    record(QStringLiteral("filestate %1 %2").arg(file.id()).arg(file.state()));
}

void SignalRecorder::recvSigPeerDevID(const QString& devId)
{
    record(QStringLiteral("peer ") + devId);
}

void SignalRecorder::recvSigKeyInfo(const QString& key, const QString& link,
                                    const QDateTime& expireTime)
{
    // Both keyinfo overloads store key and expiry alike and differ only in the line, so
    // count("keyinfo") counts both forms.
    this->key = key;
    this->expireTime = expireTime;
    record(QStringLiteral("keyinfo %1 %2").arg(key, link));
}

void SignalRecorder::recvSigKeyInfo(const QString& key, const QDateTime& expireTime)
{
    this->key = key;
    this->expireTime = expireTime;
    record(QStringLiteral("keyinfo ") + key);
}

void SignalRecorder::recvSigTaskType(const TransTaskType& type)
{
    record(QStringLiteral("tasktype %1").arg(type.value()));
}

void SignalRecorder::recvSigNoResume(const QString& why)
{
    record(QStringLiteral("noresume ") + why);
}

void SignalRecorder::recvSigDevInfoList(const DevInfoMyList& devices)
{
    // Each of the three list types has its own overload and its own word, so the lines tell which
    // list arrived.
    myDevices = devices;
    record(QStringLiteral("mydevices %1").arg(devices.count()));
}

void SignalRecorder::recvSigDevInfoList(const DevInfoQueryList& devices)
{
    queriedDevices = devices;
    record(QStringLiteral("queried %1").arg(devices.count()));
}

void SignalRecorder::recvSigDevInfoList(const DevInfoNearbyList& devices)
{
    nearbyDevices = devices;
    record(QStringLiteral("nearby %1").arg(devices.count()));
}

void SignalRecorder::recvSigRecptKeyInfo(const RecptKeyInfo& info)
{
    keyInfo = info;
    record(QStringLiteral("recptkey ") + info.key());
}

void SignalRecorder::recvSigResult(const int& result)
{
    record(QStringLiteral("result %1").arg(result));
}

void SignalRecorder::recvSigRecvKey(const QString& key)
{
    record(QStringLiteral("recvkey ") + key);
}

void SignalRecorder::recvSigRecvDoneKey(const QString& key, const QString& devId)
{
    record(QStringLiteral("recvdone %1 %2").arg(key, devId));
}
