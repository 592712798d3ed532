#pragma once

#include "RoomsPanelState.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class MasterList;

namespace MasterTest {

// A rooms panel whose answers the case sets.
class FakeRooms : public RoomsPanelState
{
public:
    QDateTime lastActivityTime(const QString& devId) override
    {
        return activity.value(devId, QDateTime::fromSecsSinceEpoch(0));
    }
    bool isDeviceTransferring(const QString& devId) override
    {
        return transferring.contains(devId);
    }
    bool isTransferring() override { return !transferring.isEmpty(); }
    bool isRoomVisible(const QString& devId) override { return devId == visibleRoom; }
    void refreshRoomDevice(const QString& devId) override { refreshed.append(devId); }

    QHash<QString, QDateTime> activity;
    QSet<QString> transferring;
    QString visibleRoom;
    QStringList refreshed;
};

// Opens a fresh history database and the settings of this machine.
void openDatabase();
// Deletes the database, settings and view singletons a case may have made.
void closeAll();

// A row in the device table; type as PeerDevDao names them.
void addDevice(const QString& devId, int type, const QString& profile = QString(),
               bool hasPushId = false);
// Unexpired notifications of the peer, arrived now.
void addNotifications(const QString& peer, int count);
// A failed receive from the peer whose key is still valid: resumable.
void addResumable(const QString& peer);

// 2026-12-12 at the given hour and minute, local time.
QDateTime at(int hour, int minute = 0);

// The device ids of the list's entries, top down.
QStringList ids(const MasterList& list);

} // namespace MasterTest
