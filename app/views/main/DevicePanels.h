#pragma once

#include "MainPanels.h"
#include "RoomsPanelState.h"
#include "SettingEffects.h"
#include "TransItemHost.h"

// The real panels of the main window: the device list (MasterWidget), the
// rooms (SlaveWidget) and the shared-links popover (ShareView), wired to each
// other, to the flows (whose cards they show), to the push-key listener, the
// toasts, the list keys and the settings dialog.
class DevicePanels : public MainPanels,
                     public TransItemHost,
                     public RoomsPanelState,
                     public SettingEffects
{
public:
    DevicePanels();
    ~DevicePanels() override;

    // MainPanels
    QWidget* deviceList(QWidget* window) override;
    QWidget* rooms(QWidget* window) override;
    void initDeviceList() override;
    void initRooms() override;
    void connectPanels() override;
    void hideShareView() override;
    void deletePanels() override;

    // TransItemHost: share-link uploads go to the popover, the rest to the
    // device's room.
    TransferItem* addTransTask(int type, const TransFileStateList& files,
                               const QString& peerDevId) override;
    void addHistoryItem(int type, const QString& peerDevId, int id) override;

    // RoomsPanelState
    QDateTime lastActivityTime(const QString& devId) override;
    QDateTime latestActivity(const DeviceSummary& stored) override;
    bool isDeviceTransferring(const QString& devId) override;
    bool isTransferring() override;
    bool isRoomVisible(const QString& devId) override;
    void refreshRoomDevice(const QString& devId) override;

    // SettingEffects
    void setTrayEnabled(bool enabled) override;
    void updateShellDevInfo() override;
};
