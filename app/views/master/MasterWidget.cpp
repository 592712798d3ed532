/*
 * Runs the left panel as a single instance around a MasterList. reload picks the path: when logged
 * in, it asks the service for the account's device list; otherwise it rebuilds the list from the
 * recent devices in the table. Requests go to TaskManager with this panel as receiver, and the
 * answers come back through the three recvSigDevInfoList overloads. Each rebuild is followed by a
 * query for all listed ids and a nearby search; the query answer updates the device table, the
 * entries and the shell cache. Picks made here reach the connected rooms panel through
 * sendSigSelectedDev.
 */
#include "MasterWidget.h"

#include "DevInfoWriter.h"
#include "GlobalConfig.h"
#include "LogInOutManager.h"
#include "MasterDevItem.h"
#include "MasterList.h"
#include "MyDevListManager.h"
#include "ParamMyDevList.h"
#include "ParamNearby.h"
#include "ParamQueryFriend.h"
#include "PeerDevDao.h"
#include "RoomsPanelState.h"
#include "TaskManager.h"

#include <QGridLayout>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int MinimumWidth = 301;
constexpr int MaximumWidth = 400;
const QColor PanelGround(53, 63, 84);

} // namespace

MasterWidget* MasterWidget::s_instance = nullptr;

// The parent counts only on the first call; later calls return the existing panel whatever parent
// they pass.
MasterWidget* MasterWidget::instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new MasterWidget(parent);
    return s_instance;
}

void MasterWidget::deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

bool MasterWidget::exists()
{
    return s_instance != nullptr;
}

MasterWidget::MasterWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::ClickFocus);
    setMinimumWidth(MinimumWidth);
    setMaximumWidth(MaximumWidth);
    m_list = new MasterList(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_list, 0, 0);
}

MasterWidget::~MasterWidget()
{
    // The check also clears the pointer when the panel is deleted by its Qt parent rather than
    // through deleteInstance, so exists() then reports false.
    if (s_instance == this)
        s_instance = nullptr;
}

void MasterWidget::init()
{
    connect(LogInOutManager::instance(), SIGNAL(sendLogState(bool)), this, SLOT(recvLogState(bool)),
            Qt::UniqueConnection);
    if (!GlobalConfig::instance()->hasUserAccount())
        loadRecentDevices();
}

void MasterWidget::connectSlave(QObject* slave)
{
    connect(this, SIGNAL(sendSigSelectedDev(const QString&)), slave,
            SLOT(recvSigSelectedDev(const QString&)));
    connect(this, SIGNAL(sendSigRemovedDev(const QString&)), slave,
            SLOT(recvSigRemovedDev(const QString&)));
}

void MasterWidget::startMyDevList()
{
    // The manager is emptied first and refilled only when the answer arrives in the DevInfoMyList
    // overload.
    MyDevListManager::instance()->clear();
    const ParamMyDevList request;
    TaskManager::instance()->addTask(&request, this);
}

void MasterWidget::queryDevices(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    const ParamQueryFriend request(ids);
    TaskManager::instance()->addTask(&request, this);
}

void MasterWidget::startNearby()
{
    const ParamNearby request;
    TaskManager::instance()->addTask(&request, this);
}

void MasterWidget::requestDevInfo(const QString& devId)
{
    // When logged in, the whole own-device list is fetched again instead of a query for the one
    // id.
    if (LogInOutManager::instance()->isLogIn())
        startMyDevList();
    else
        queryDevices({devId});
}

void MasterWidget::loadRecentDevices()
{
    // Up to RecentLimit (100) recent ids, and no own devices.
    m_list->rebuild(PeerDevDao::instance()->recentDevices(RecentLimit), DevInfoMyList());
    queryDevices(m_list->deviceIds());
    startNearby();
}

void MasterWidget::reload()
{
    if (LogInOutManager::instance()->isLogIn())
        startMyDevList();
    else
        loadRecentDevices();
}

void MasterWidget::recvLogState(bool loggedIn)
{
    if (!loggedIn)
        MyDevListManager::instance()->clear();
    // reload decides by LogInOutManager's own state, not by the argument.
    reload();
}

void MasterWidget::recvSigDevInfoList(const DevInfoMyList& devices)
{
    RoomsPanelState* rooms = RoomsPanelState::current();
    QList<QPair<DevInfoMy, QDateTime>> byActivity;
    for (int i = 0; i < devices.count(); ++i)
        byActivity.append({devices.at(i), rooms->lastActivityTime(devices.at(i).devId())});
    // Newest activity first; stable_sort keeps the service's order among equal times. Example: A
    // at 10:00, B at 12:00 and C at 10:00 give B, A, C.
    std::stable_sort(byActivity.begin(), byActivity.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    DevInfoMyList sorted;
    for (const auto& entry : byActivity)
        sorted.append(entry.first);

    PeerDevDao* table = PeerDevDao::instance();
    // Each own device gets a table record before the rebuild reads the recent devices.
    for (int i = 0; i < sorted.count(); ++i)
        table->ensureDevice(sorted.at(i).devId(), PeerDevDao::Ordinary, false);
    m_list->rebuild(table->recentDevices(), sorted);
    queryDevices(m_list->deviceIds());
    startNearby();
    // The manager gets the list in the order the service sent it, not the sorted one.
    MyDevListManager::instance()->setList(devices);
}

void MasterWidget::recvSigDevInfoList(const DevInfoQueryList& devices)
{
    PeerDevDao* table = PeerDevDao::instance();
    RoomsPanelState* rooms = RoomsPanelState::current();
    for (int i = 0; i < devices.count(); ++i) {
        const DevInfoQuery& device = devices.at(i);
        table->updateDevice(PeerDevInfo(device.devId(), device.devName(), device.profileName(),
                                        device.osType(), device.hasPushId(), device.picture()));
        rooms->refreshRoomDevice(device.devId());
    }
    // Each id of idList is dropped from the table and from the list, after the records above were
    // written.
    for (const QString& gone : devices.idList()) {
        table->removeDevice(gone);
        m_list->removeDevice(gone);
    }
    // Runs after the removals, so an id removed above finds no entry and is skipped.
    for (int i = 0; i < devices.count(); ++i) {
        const DevInfoQuery& device = devices.at(i);
        if (MasterDevItem* entry = m_list->findDevice(device.devId()))
            entry->applyQueryInfo(device);
    }
    updateShellDevInfo();
}

void MasterWidget::recvSigDevInfoList(const DevInfoNearbyList& devices)
{
    PeerDevDao* table = PeerDevDao::instance();
    QStringList ids;
    for (int i = 0; i < devices.count(); ++i) {
        const QString id = devices.at(i).devId();
        // For each id, hideIfExpired runs before ensureDevice. The ids are stored as LeftOut,
        // appended when missing, and then queried like the others.
        table->hideIfExpired(id);
        table->ensureDevice(id, PeerDevDao::LeftOut, true);
        ids.append(id);
    }
    m_list->appendMissing(ids);
    queryDevices(ids);
}

void MasterWidget::recvSigAddDev(const QString& devId)
{
    // Unlike addDev, this slot also makes sure the table has a record. Both return early when the
    // device is already listed, so no second request goes out.
    PeerDevDao::instance()->ensureDevice(devId, PeerDevDao::Ordinary, false);
    if (m_list->findDevice(devId))
        return;
    m_list->addDevice(devId, false);
    requestDevInfo(devId);
}

void MasterWidget::addDev(const QString& devId)
{
    if (m_list->findDevice(devId))
        return;
    m_list->addDevice(devId, false);
    requestDevInfo(devId);
}

void MasterWidget::recvSigSelectedDev(const QString& devId)
{
    PeerDevDao::instance()->ensureDevice(devId, PeerDevDao::Ordinary, false);
    if (!m_list->findDevice(devId)) {
        m_list->addDevice(devId, false);
        requestDevInfo(devId);
    }
    // Unlike selectDevice, this slot emits no sendSigSelectedDev.
    m_list->selectDevice(devId);
}

void MasterWidget::selectDevice(const QString& devId)
{
    if (!m_list->findDevice(devId)) {
        m_list->addDevice(devId, false);
        requestDevInfo(devId);
    }
    m_list->selectDevice(devId);
    emit sendSigSelectedDev(devId);
}

void MasterWidget::removeDevice(const QString& devId)
{
    m_list->removeDevice(devId);
    emit sendSigRemovedDev(devId);
}

void MasterWidget::reorderDevice(const QString& devId)
{
    m_list->reinsert(devId);
    updateShellDevInfo();
}

void MasterWidget::updateShellDevInfo()
{
    QStringList ids;
    for (const MasterDevItem* entry : m_list->deviceItems()) {
        if (entry->hasPushId())
            ids.append(entry->devId());
    }
    // The writer keeps ids and names that cannot be a line or a file name
    // out of the cache.
    DevInfoWriter::instance()->update(ids);
}

bool MasterWidget::hasListFocus() const
{
    return hasFocus() || m_list->hasFocus();
}

void MasterWidget::announceSelection(const QString& devId)
{
    // The list's move methods return an empty id when no device entry was reached, and then
    // nothing is announced.
    if (!devId.isEmpty())
        emit sendSigSelectedDev(devId);
}

void MasterWidget::moveUp()
{
    // Each key move is passed to the list, and the id it lands on is announced.
    announceSelection(m_list->moveUp());
}

void MasterWidget::moveDown()
{
    announceSelection(m_list->moveDown());
}

void MasterWidget::moveHome()
{
    announceSelection(m_list->moveHome());
}

void MasterWidget::moveEnd()
{
    announceSelection(m_list->moveEnd());
}

void MasterWidget::movePageUp()
{
    announceSelection(m_list->movePageUp());
}

void MasterWidget::movePageDown()
{
    announceSelection(m_list->movePageDown());
}

void MasterWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelGround);
    QWidget::paintEvent(event);
}
