#pragma once

#include "ListNavigator.h"
#include "TransFileStateList.h"
#include "TransItemHost.h"
#include "TransTaskType.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;
class SlaveDevView;
class SlaveHomeView;
class TransTaskItem;

// The rooms panel, right of the device list: a welcome page and one room per
// device, stacked so that exactly one shows. The send and receive flows put
// their live cards and history entries here (it is their TransItemHost), the
// push-key listener its notifications. It tells the device list which
// device to select or add through its two signals; the main window connects
// them, the device list's selection to recvSigSelectedDev and its removal of
// a device to recvSigRemovedDev.
class SlaveWidget : public QWidget, public TransItemHost, public ListNavigator
{
    Q_OBJECT

public:
    static SlaveWidget* instance(QWidget* parent = nullptr);
    static void deleteInstance();
    ~SlaveWidget() override;

    // Builds the page stack; rooms can be made only afterwards.
    void init();

    // A live card in the device's room, which is shown; null for share-link
    // uploads (type 1) and when no room shows.
    TransTaskItem* addTransTask(const TransTaskType& type, const TransFileStateList& states,
                                const QString& devId);
    bool isTransferring() const;
    bool isDeviceTransferring(const QString& devId) const;
    void stopAllTransfers();
    bool isCurrentRoom(const QString& devId) const;
    // The newest of the room's rows, history entries and notifications of
    // the device; epoch 0 when there is none.
    QDateTime lastActivityTime(const QString& devId) const;
    void clearRoomHistory(const QString& devId);
    void refreshRoomDevice(const QString& devId);
    void refreshDateLinesLater();

    SlaveDevView* findRoom(const QString& devId) const;
    const QList<SlaveDevView*>& rooms() const { return m_rooms; }
    QWidget* currentPage() const { return m_currentPage; }
    SlaveHomeView* homePage() const { return m_homePage; }

    // TransItemHost, for the flows.
    TransferItem* addTransTask(int type, const TransFileStateList& files,
                               const QString& peerDevId) override;
    void addHistoryItem(int type, const QString& peerDevId, int id) override;

    // ListNavigator: the keys move in the visible room while the focus is on
    // the panel or on anything inside it, such as a card's button.
    bool hasListFocus() const override;
    void moveUp() override;
    void moveDown() override;
    void moveHome() override;
    void moveEnd() override;
    void movePageUp() override;
    void movePageDown() override;

signals:
    void sendSigAddDev(const QString& devId);
    void sendSigSelectedDev(const QString& devId);

public slots:
    // Only into a room that exists; no room is made for it.
    void addHistoryItem(const QString& devId, int historyId);
    // These find or make the room; a new room stays hidden.
    void addNotification(const QString& devId, int notificationId);
    void updateNotification(const QString& devId, int notificationId);
    void loadHistoryUntil(const QString& devId, const QDateTime& time);
    void showRoom(const QString& devId);
    void recvSigSelectedDev(const QString& devId);
    void recvSigRemovedDev(const QString& devId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit SlaveWidget(QWidget* parent);

    SlaveDevView* createRoom(const QString& devId);
    SlaveDevView* findOrCreateRoom(const QString& devId);
    SlaveDevView* currentRoom() const;
    void showPage(QWidget* page);

    QList<SlaveDevView*> m_rooms;
    QWidget* m_currentPage = nullptr;
    SlaveHomeView* m_homePage = nullptr;
    QGridLayout* m_pageGrid = nullptr;

    static QPointer<SlaveWidget> s_instance;
};
