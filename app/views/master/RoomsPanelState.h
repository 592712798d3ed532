#pragma once

#include <QDateTime>
#include <QString>

class DeviceSummary;

// What the device list reads of the rooms panel. The panel lives in a library
// beside this one, so whoever builds both (the main window) installs an
// implementation that asks it. Until then the list reads the last activity
// from the database and sees no room on screen and no transfer running.
class RoomsPanelState
{
public:
    virtual ~RoomsPanelState() = default;

    // The newest of the room's rows, history entries and notifications;
    // epoch 0 when the device has none.
    virtual QDateTime lastActivityTime(const QString& devId) = 0;
    // The same for a device whose stored facts were read already, so that a
    // list of many devices need not look each one up again. By default it
    // asks lastActivityTime.
    virtual QDateTime latestActivity(const DeviceSummary& stored);
    virtual bool isDeviceTransferring(const QString& devId) = 0;
    // Whether any room has a running transfer.
    virtual bool isTransferring() = 0;
    // Whether the device's room is the page on screen.
    virtual bool isRoomVisible(const QString& devId) = 0;
    // The device's record changed: its room redraws its header.
    virtual void refreshRoomDevice(const QString& devId) = 0;

    // The installed panel, else the database fallback; never null.
    static RoomsPanelState* current();
    // Not owned; null restores the fallback.
    static void install(RoomsPanelState* state);
};
