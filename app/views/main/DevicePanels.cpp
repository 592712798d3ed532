/*
 * Forwards the main window's panel requests to the device list (MasterWidget), the rooms
 * (SlaveWidget) and the share-link popover (ShareView), reaching each through its static accessors
 * rather than holding pointers. MainWidget calls initRooms and then connectPanels while it is
 * being built, and initDeviceList later, in its deferred start. initRooms also registers this
 * object as TransItemHost, RoomsPanelState and SettingEffects, so flows and settings reach the
 * panels through it. deletePanels undoes only those registrations that still name this object,
 * clears the popover's callbacks and then deletes the three widgets.
 */
#include "DevicePanels.h"

#include "DeviceSummary.h"

#include "ListShortcutManager.h"
#include "MainWidget.h"
#include "MasterHomeItem.h"
#include "MasterWidget.h"
#include "ReceiveWidget.h"
#include "RecptKeyListener.h"
#include "SettingWidget.h"
#include "ShareView.h"
#include "SlaveDevView.h"
#include "SlaveWidget.h"
#include "ToastManager.h"
#include "TransTaskItem.h"
#include "TransTaskType.h"
#include "TrayCreator.h"
#include "UserInfoWidget.h"

#include <QPointer>

DevicePanels::DevicePanels() = default;

DevicePanels::~DevicePanels()
{
    // Repeating deletePanels here means no registration keeps pointing at a destroyed object, even
    // when the window's stopServices never called it.
    deletePanels();
}

QWidget* DevicePanels::deviceList(QWidget* window)
{
    return MasterWidget::instance(window);
}

QWidget* DevicePanels::rooms(QWidget* window)
{
    return SlaveWidget::instance(window);
}

void DevicePanels::initDeviceList()
{
    MasterWidget::instance()->init();
}

void DevicePanels::initRooms()
{
    SlaveWidget::instance()->init();
    // From here on, flows that add transfer cards, ask about room activity or change tray and
    // shell settings reach the panels through this object.
    TransItemHost::install(this);
    RoomsPanelState::install(this);
    SettingEffects::install(this);
}

void DevicePanels::connectPanels()
{
    MasterWidget* master = MasterWidget::instance();
    SlaveWidget* slave = SlaveWidget::instance();
    // connectSlave and the two connections below carry device additions and selections between the
    // rooms and the list.
    master->connectSlave(slave);
    QObject::connect(slave, &SlaveWidget::sendSigAddDev, master, &MasterWidget::recvSigAddDev);
    QObject::connect(slave, &SlaveWidget::sendSigSelectedDev, master,
                     &MasterWidget::recvSigSelectedDev);

    // What the push-key listener finds goes to the rooms and the list.
    RecptKeyListener* listener = RecptKeyListener::instance();
    QObject::connect(listener, &RecptKeyListener::notificationAdded, slave,
                     &SlaveWidget::addNotification);
    QObject::connect(listener, &RecptKeyListener::notificationUpdated, slave,
                     &SlaveWidget::updateNotification);
    QObject::connect(listener, &RecptKeyListener::historyLoadRequested, slave,
                     &SlaveWidget::loadHistoryUntil);
    QObject::connect(listener, &RecptKeyListener::historyItemAdded, slave,
                     qOverload<const QString&, int>(&SlaveWidget::addHistoryItem));
    QObject::connect(listener, &RecptKeyListener::shareLinkDeviceAdded, master,
                     &MasterWidget::addDev);
    // A click on a toast shows the sender's room.
    QObject::connect(ToastManager::instance(), &ToastManager::deviceRequested, master,
                     [](const QString& devId) {
                         // The window is shown first; the list is reached only after exists()
                         // confirms it is still there, since a toast can be clicked after
                         // deletePanels has run.
                         MainWidget::instance()->showAndActivate();
                         if (MasterWidget::exists())
                             MasterWidget::instance()->selectDevice(devId);
                     });

    MasterHomeItem* home = MasterHomeItem::instance();
    QObject::connect(home, &MasterHomeItem::sigReceive, home, [] {
        // The receive dialog lives on the stack, parented to the main window, and is destroyed as
        // soon as its modal exec returns.
        ReceiveWidget dialog(MainWidget::instance());
        dialog.exec();
    });
    QObject::connect(UserInfoWidget::instance(), &UserInfoWidget::sendSigSettings, master,
                     [] { SettingWidget::open(MainWidget::instance()); });

    // existing() is used so that a dimming request never creates the window, and a request after
    // the window is gone does nothing.
    ShareView::setDimmer([](bool dimmed) {
        if (MainWidget* window = MainWidget::existing())
            window->setDimmed(dimmed);
    });

    ListShortcutManager* keys = ListShortcutManager::instance();
    // The popover is asked first and made, hidden, by the first key press.
    keys->setTarget(ListShortcutManager::ShareViewTarget,
                    []() -> ListNavigator* { return ShareView::instance(); });
    // Each target is a function called when a list key needs its navigator; the list target yields
    // null while no device list exists.
    keys->setTarget(ListShortcutManager::MasterTarget, []() -> ListNavigator* {
        return MasterWidget::exists() ? MasterWidget::instance() : nullptr;
    });
    keys->setTarget(ListShortcutManager::SlaveTarget,
                    []() -> ListNavigator* { return SlaveWidget::instance(); });
}

void DevicePanels::hideShareView()
{
    if (ShareView::exists())
        ShareView::instance()->hideIfVisible();
}

void DevicePanels::deletePanels()
{
    // Each registration is cleared only if it still names this object, so one that has since been
    // replaced by another installer is left alone.
    if (TransItemHost::current() == this)
        TransItemHost::install(nullptr);
    if (RoomsPanelState::current() == this)
        RoomsPanelState::install(nullptr);
    if (SettingEffects::current() == this)
        SettingEffects::install(nullptr);
    // The popover's callbacks are cleared before the widgets are deleted, so none of them is left
    // naming a dimmer or anchor from this window.
    ShareView::setDimmer(nullptr);
    ShareView::setAnchor(nullptr);
    MasterWidget::deleteInstance();
    SlaveWidget::deleteInstance();
    ShareView::deleteInstance();
}

TransferItem* DevicePanels::addTransTask(int type, const TransFileStateList& files,
                                         const QString& peerDevId)
{
    // Share-link uploads (SendUpload) get their card in the popover, every other type in the room
    // of peerDevId; addHistoryItem below splits the same way.
    if (type == TransTaskType::SendUpload)
        return ShareView::instance()->addTransTask(files);
    return SlaveWidget::instance()->addTransTask(type, files, peerDevId);
}

void DevicePanels::addHistoryItem(int type, const QString& peerDevId, int id)
{
    if (type == TransTaskType::SendUpload) {
        ShareView::instance()->addHistoryItem(id);
        return;
    }
    SlaveWidget::instance()->addHistoryItem(type, peerDevId, id);
}

QDateTime DevicePanels::lastActivityTime(const QString& devId)
{
    return SlaveWidget::instance()->lastActivityTime(devId);
}

// The list has read the stored facts of all devices at once; only an open
// room can know of something newer (a row added since).
QDateTime DevicePanels::latestActivity(const DeviceSummary& stored)
{
    QDateTime latest = stored.storedActivity();
    // Example: a stored time of 10:00 and an open room whose last item is at 10:05 give 10:05;
    // with no open room for the device the stored time stands.
    if (const SlaveDevView* room = SlaveWidget::instance()->findRoom(stored.devId()))
        latest = qMax(latest, room->lastItemTime());
    return latest;
}

bool DevicePanels::isDeviceTransferring(const QString& devId)
{
    return SlaveWidget::instance()->isDeviceTransferring(devId);
}

bool DevicePanels::isTransferring()
{
    // The popover counts only once it exists, so asking whether anything is transferring does not
    // reach for a popover that was never opened.
    return SlaveWidget::instance()->isTransferring() ||
           (ShareView::exists() && ShareView::instance()->isTransferring());
}

bool DevicePanels::isRoomVisible(const QString& devId)
{
    return SlaveWidget::instance()->isCurrentRoom(devId);
}

void DevicePanels::refreshRoomDevice(const QString& devId)
{
    SlaveWidget::instance()->refreshRoomDevice(devId);
}

void DevicePanels::setTrayEnabled(bool enabled)
{
    if (enabled)
        TrayCreator::instance()->create();
    else
        TrayCreator::instance()->destroyTrayIcon();
}

void DevicePanels::updateShellDevInfo()
{
    if (MasterWidget::exists())
        MasterWidget::instance()->updateShellDevInfo();
}
