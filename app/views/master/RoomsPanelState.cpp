/*
 * Gives the device list its view of the rooms panel. current returns the installed implementation
 * or, until one is installed, a fallback that reads the history and notification tables and
 * reports no transfer and no visible room.
 */
#include "RoomsPanelState.h"

#include "DeviceSummary.h"
#include "HistoryDao.h"
#include "NotificationDao.h"

namespace {

// Without a rooms panel nothing runs and no room shows; the last activity is
// the newest stored entry or notification.
class DatabaseRoomsState : public RoomsPanelState
{
public:
    QDateTime lastActivityTime(const QString& devId) override
    {
        // Starts at epoch 0, so a device with neither a history entry nor a notification reports
        // epoch 0. Each valid record replaces the value only when it is newer.
        QDateTime latest = QDateTime::fromSecsSinceEpoch(0);
        const HistoryInfo history = HistoryDao::instance()->latestOfDevice(devId);
        if (history.isValid() && history.time() > latest)
            latest = history.time();
        const NotificationInfo notification = NotificationDao::instance()->latestOfPeer(devId);
        if (notification.isValid() && notification.time() > latest)
            latest = notification.time();
        return latest;
    }
    QDateTime latestActivity(const DeviceSummary& stored) override
    {
        // Uses the activity already held in the summary instead of asking the tables again.
        return stored.storedActivity();
    }
    bool isDeviceTransferring(const QString&) override { return false; }
    bool isTransferring() override { return false; }
    bool isRoomVisible(const QString&) override { return false; }
    void refreshRoomDevice(const QString&) override {}
};

RoomsPanelState* s_installed = nullptr;

} // namespace

QDateTime RoomsPanelState::latestActivity(const DeviceSummary& stored)
{
    return lastActivityTime(stored.devId());
}

RoomsPanelState* RoomsPanelState::current()
{
    // Built on the first call to current and kept for the rest of the program.
    static DatabaseRoomsState fallback;
    return s_installed ? s_installed : &fallback;
}

void RoomsPanelState::install(RoomsPanelState* state)
{
    s_installed = state;
}
