#pragma once

#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class CustomButton;
class LockedReadRetry;
class RoomBottomBar;
class RoomTopBar;
class SendFileWidget;
class SlaveDragBG;
class SlaveViewList;
class TransTaskItem;

// The room of one device: its title bar, its list, the bottom bar with the
// send button, and the drop overlay while files are dragged over it. Files
// can be sent from a room only when the device takes pushed keys and is not
// this machine.
class SlaveDevView : public QWidget
{
    Q_OBJECT

public:
    SlaveDevView(const QString& devId, QWidget* parent);

    QString devId() const { return m_devId; }
    bool isSendable() const { return m_sendable; }

    TransTaskItem* addTransTask(const TransTaskType& type, const TransFileStateList& states);
    void addHistoryItem(int historyId);
    void addNotification(int notificationId);
    void updateNotification(int notificationId);
    void loadHistoryUntil(const QDateTime& time);
    void clearHistory();
    void stopAllTransfers();
    bool isTransferring() const;
    QDateTime lastItemTime() const;
    void refreshDateLinesLater();
    // Reads the device record again: title, and whether files can be sent.
    void refreshDevice();

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

    SlaveViewList* list() const { return m_list; }
    RoomTopBar* topBar() const { return m_topBar; }
    RoomBottomBar* bottomBar() const { return m_bottomBar; }
    CustomButton* sendButton() const { return m_sendButton; }
    SlaveDragBG* dropOverlay() const { return m_dragBG; }
    SendFileWidget* sendDialog() const;

public slots:
    void sendPushed();
    void fileListClosed();
    void recvRemovedItem();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool inSendArea(const QPoint& pos) const;
    void readDevice();

    QString m_devId;
    SlaveViewList* m_list;
    LockedReadRetry* m_deviceRead = nullptr;
    SlaveDragBG* m_dragBG;
    RoomBottomBar* m_bottomBar;
    QPointer<SendFileWidget> m_sendDialog;
    RoomTopBar* m_topBar;
    CustomButton* m_sendButton;
    bool m_sendable = false;
};
