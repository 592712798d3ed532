/*
 * Drives the push-listener task and handles what it reports. start runs a first check at once,
 * then a repeating timer calls checkAndRun, which joins and drops an ended task and leaves
 * skipOrStart to either count down the failure back-off or start a new task. recvSigFinish grows
 * the back-off, and a received key or a done key clears it. Reported key details go to the
 * history, notification and device tables, and the views learn of them through signals.
 */
#include "RecptKeyListener.h"

#include "AppDelays.h"
#include "GlobalConfig.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "HistoryInfo.h"
#include "HistoryWriteHelper.h"
#include "LogStream.h"
#include "NotificationDao.h"
#include "ParamQueryKey.h"
#include "ParamRecptKey.h"
#include "PeerDevDao.h"
#include "ServiceTasks.h"
#include "SlaveStateProvider.h"
#include "SleepWatcher.h"
#include "TaskManager.h"

#include <QTimer>

namespace {

constexpr int FinishedWithError = 259;
constexpr int FirstSkipAmount = 3;
constexpr int SkipStep = 3;
constexpr int SkipAmountGrowsUpTo = 8;

// The core names a peer it could not identify "null"; such a peer must not
// become a device.
bool isPeerId(const QString& devId)
{
    return !devId.trimmed().isEmpty() && devId != QLatin1String("null");
}

} // namespace

std::unique_ptr<RecptKeyListener> RecptKeyListener::s_instance;

RecptKeyListener* RecptKeyListener::instance()
{
    if (!s_instance)
        s_instance.reset(new RecptKeyListener);
    return s_instance.get();
}

void RecptKeyListener::deleteInstance()
{
    s_instance.reset();
}

RecptKeyListener::RecptKeyListener()
{
    // m_skipAmount starts at FirstSkipAmount here, whatever the in-class default says.
    resetSkip();
}

RecptKeyListener::~RecptKeyListener()
{
    delete m_timer;
    m_timer = nullptr;
    stopTask();
}

void RecptKeyListener::start()
{
    // The first check runs now, not a tick later. Calling start again only checks again, because
    // the timer and the watcher are each created once.
    checkAndRun();
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, SIGNAL(timeout()), this, SLOT(checkAndRun()));
        m_timer->start(AppDelays::scaledMsecs(AppDelays::PushListenerTick));
    }
    if (!m_sleepWatcher) {
        m_sleepWatcher = new SleepWatcher(this);
        // A wake replaces the task without waiting for the back-off, because restart never goes
        // through skipOrStart.
        connect(m_sleepWatcher, &SleepWatcher::resumed, this, &RecptKeyListener::restart);
    }
}

void RecptKeyListener::restart()
{
    stopTask();
    startNewTask();
}

void RecptKeyListener::resetSkip()
{
    LogStream(2) << "Resetting SkipCount And Amount";
    m_skipCount = 0;
    m_skipAmount = FirstSkipAmount;
}

void RecptKeyListener::stopTask()
{
    if (!m_task)
        return;
    // Cancel, then join: the task has finished before its object is freed.
    m_task->cancel();
    m_task->join();
    m_task.reset();
}

void RecptKeyListener::startNewTask()
{
    const ParamRecptKey request;
    m_task = std::make_unique<TaskRecptKey>(request, this);
    m_task->start();
}

void RecptKeyListener::checkAndRun()
{
    if (m_task && !m_task->isRunning()) {
        // A task stops before its end reaches this thread. Once joined, its
        // last reports are queued here: the rest of the tick waits behind
        // them, so that a failure among them holds back the next task.
        m_task->join();
        LogStream(2) << "delete task\n";
        m_task.reset();
        QMetaObject::invokeMethod(this, &RecptKeyListener::skipOrStart, Qt::QueuedConnection);
        return;
    }
    skipOrStart();
}

void RecptKeyListener::skipOrStart()
{
    LogStream(2) << "Checking SkipCount. Current SkipCount is " + QString::number(m_skipCount);
    // Example: with m_skipCount at 6, the next six ticks only count it down to 0, and the seventh
    // tick starts a task.
    if (m_skipCount > 0) {
        --m_skipCount;
        LogStream(2) << "Skipping Push Sesstion. Remained SkipCount is " +
                            QString::number(m_skipCount);
        return;
    }
    // A running task is left alone, so only one listener task runs at a time.
    if (m_task)
        return;
    LogStream(2) << "new task\n";
    startNewTask();
}

void RecptKeyListener::recvSigFinish(const int& state)
{
    // Any other end state neither grows nor resets the back-off.
    if (state != FinishedWithError)
        return;
    // Failures in a row: the first adds 3 skips and the amount becomes 6; the second adds 6 and it
    // becomes 9; every later one adds 9, because 9 is past SkipAmountGrowsUpTo. Skips that are
    // still left over add up.
    m_skipCount += m_skipAmount;
    if (m_skipAmount <= SkipAmountGrowsUpTo)
        m_skipAmount += SkipStep;
    LogStream(2) << "Encountered Error State. Incrementing SkipCount. Remained SkipCount is " +
                        QString::number(m_skipCount) + " And SkipAmount is " +
                        QString::number(m_skipAmount);
}

// Errors are not counted; only the finish state moves the back-off.
void RecptKeyListener::recvSigError(const int&) {}

void RecptKeyListener::recvSigRecvKey(const QString& key)
{
    LogStream(2) << "Resetting SkipCount to 0";
    // A received key clears the pending skips but keeps the grown amount; only resetSkip sets it
    // back to FirstSkipAmount.
    m_skipCount = 0;
    const ParamQueryKey request(key);
    // The query runs under TaskManager, with this listener as its receiver.
    TaskManager::instance()->addTask(&request, this);
}

void RecptKeyListener::recvSigRecptKeyInfo(const RecptKeyInfo& keyInfo)
{
    const QString peer = keyInfo.peerDevId();
    if (!isPeerId(peer)) {
        LogStream(2) << "Dropping a pushed key without a sender device: " + keyInfo.key();
        return;
    }

    HistoryDao* history = HistoryDao::instance();
    const HistoryInfo entry =
        history->historyByKeyAndPeer(keyInfo.key(), peer, HistoryClock::now());
    // A history entry with this key and peer, looked up as of now, turns the push into a resume
    // offer; without one the push becomes a notification.
    if (entry.isValid()) {
        history->updateCommentAndExpireTime(entry.id(), keyInfo.comment(), keyInfo.expireTime());
        emit sendSigResume(keyInfo.key(), peer, keyInfo.comment(), keyInfo.expireTime());
    } else {
        showNotification(keyInfo);
    }

    PeerDevDao* devices = PeerDevDao::instance();
    // The sender becomes a known device even when the push only produced a notification.
    devices->ensureDevice(peer, 0, false);
    devices->setLastComment(peer, keyInfo.comment());
    // The device's state is read from the history: once what the key changed
    // there is written, when it met the file locked.
    HistoryWriteHelper::instance()->afterPendingStatements(
        this, [peer] { SlaveStateProvider::instance()->updateState(peer); });
}

void RecptKeyListener::showNotification(const RecptKeyInfo& keyInfo)
{
    NotificationDao* notifications = NotificationDao::instance();
    const QString peer = keyInfo.peerDevId();
    const NotificationInfo existing =
        notifications->byKeyAndPeer(keyInfo.key(), peer, HistoryClock::now());
    // A repeated push of the same key refreshes the stored row, and the toast shows the row read
    // back, so it carries the new comment and expiry.
    if (existing.isValid()) {
        notifications->updateNotification(existing.id(), keyInfo.comment(), keyInfo.expireTime(),
                                          HistoryClock::now());
        emit notificationUpdated(peer, existing.id());
        const NotificationInfo fresh =
            notifications->byKeyAndPeer(keyInfo.key(), peer, HistoryClock::now());
        if (fresh.isValid())
            emit toastRequested(fresh);
        return;
    }

    const NotificationInfo record(keyInfo, HistoryClock::now());
    // A key that meets the history locked is stored once the lock goes: the
    // user sees it at once all the same, and its row in the room once it is
    // there.
    const int id = notifications->addNotification(record, this, [this, peer](int stored) {
        // Runs when a deferred row is finally written; a result of -1 there means nothing was
        // stored, and no card is announced.
        if (stored != -1)
            emit notificationAdded(peer, stored);
    });
    // -1 here covers both a deferred write and a failure. Only a failure is logged, and in both
    // cases the toast shows the unsaved record.
    if (id == -1) {
        if (!notifications->wasDeferred())
            LogStream(2) << "A pushed key could not be stored: " + keyInfo.key();
        emit toastRequested(record);
        return;
    }
    emit notificationAdded(peer, id);
    const NotificationInfo stored = notifications->byId(id);
    // The toast carries the row as read back from storage, and falls back to the built record if
    // that read fails.
    emit toastRequested(stored.isValid() ? stored : record);
}

void RecptKeyListener::recvSigRecvDoneKey(const QString& key, const QString& devId)
{
    // A finished reception clears the back-off entirely.
    resetSkip();
    HistoryDao* history = HistoryDao::instance();
    // A key that is not a share link only marks its history entries as received; devId is not used
    // on that path.
    if (!history->isShareLinkKey(key, HistoryClock::now())) {
        history->setReceivedByKey(key, true, HistoryClock::now());
        emit sendSigRecvDoneKey(key);
        return;
    }
    // A share-link reception adds a device only when this setting is on.
    if (!GlobalConfig::instance()->getAddDeviceShareLinkKey())
        return;
    if (!isPeerId(devId)) {
        LogStream(2) << "Dropping a share-link reception without a device: " + key;
        return;
    }

    addShareLinkDevice(devId, key);
    emit shareLinkDeviceAdded(devId);
    // -1 means the key has no main history entry: the room gets no entry to show, but the device
    // state is still refreshed below.
    const int mainId = history->mainIdByKey(key, HistoryClock::now());
    if (mainId != -1) {
        const HistoryInfo entry = history->historyById(mainId);
        if (entry.isValid())
            emit historyLoadRequested(devId, entry.time());
        emit historyItemAdded(devId, mainId);
    }
    SlaveStateProvider::instance()->updateState(devId);
}

void RecptKeyListener::addShareLinkDevice(const QString& devId, const QString& key)
{
    resetSkip();
    PeerDevDao* devices = PeerDevDao::instance();
    const int removedByUser = 1;
    const int shareLinkDevice = 2;
    // The device gets type shareLinkDevice; the third argument is false only when the device's
    // stored type is removedByUser.
    devices->ensureDevice(devId, shareLinkDevice, devices->type(devId) != removedByUser);
    devices->setCreateTime(devId, HistoryClock::now());
    devices->setShareLinkKey(devId, key);
    HistoryDao::instance()->addRecvShareDev(devId, key, HistoryClock::now());
}
