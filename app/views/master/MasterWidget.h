#pragma once

#include "DevInfoMyList.h"
#include "DevInfoNearbyList.h"
#include "DevInfoQueryList.h"
#include "ListNavigator.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class MasterList;

// The left panel of the main window: the device list with the home card on
// top. It merges the account's own devices, the devices of the history,
// notifications and share links, and the devices found nearby, keeps the
// device table up to date with what the service reports, and tells the
// rooms panel which device the user picked.
class MasterWidget : public QWidget, public ListNavigator
{
    Q_OBJECT

public:
    static constexpr int RecentLimit = 100;

    // Created on first use with the parent given then.
    static MasterWidget* instance(QWidget* parent = nullptr);
    static void deleteInstance();
    static bool exists();
    ~MasterWidget() override;

    // Starts listening to the log-in state; without a stored account the
    // recent devices are loaded at once.
    void init();
    // Sends the selection and removals to the rooms panel, which has the
    // slots recvSigSelectedDev(QString) and recvSigRemovedDev(QString).
    void connectSlave(QObject* slave);

    void selectDevice(const QString& devId);
    void removeDevice(const QString& devId);
    void addDev(const QString& devId);
    void reload();
    void reorderDevice(const QString& devId);
    // The entries that can receive a pushed key, in list order, to the
    // context menu's device cache.
    void updateShellDevInfo();

    MasterList* list() const { return m_list; }

    bool hasListFocus() const override;
    void moveUp() override;
    void moveDown() override;
    void moveHome() override;
    void moveEnd() override;
    void movePageUp() override;
    void movePageDown() override;

signals:
    void sendSigSelectedDev(const QString& devId);
    void sendSigRemovedDev(const QString& devId);

public slots:
    void recvLogState(bool loggedIn);
    void recvSigDevInfoList(const DevInfoMyList& devices);
    void recvSigDevInfoList(const DevInfoQueryList& devices);
    void recvSigDevInfoList(const DevInfoNearbyList& devices);
    void recvSigAddDev(const QString& devId);
    void recvSigSelectedDev(const QString& devId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MasterWidget(QWidget* parent);

    void startMyDevList();
    void queryDevices(const QStringList& ids);
    void startNearby();
    void requestDevInfo(const QString& devId);
    void loadRecentDevices();
    void announceSelection(const QString& devId);

    MasterList* m_list;

    static MasterWidget* s_instance;
};
