#pragma once

#include "CustomList.h"
#include "HistoryListHost.h"
#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QDateTime>

class NotificationInfo;
class NotificationItem;
class TransTaskItem;

// The chat-like column of one device room, oldest at the top: running
// transfers, stored transfers, keys the device pushed here, a date line per
// day and one unread line. It pages its content in from the database, a few
// entries at first and one more whenever the user scrolls to the top. With
// an empty device id it is the shared-links list: share links of all
// devices, no notifications and no unread line.
class SlaveViewList : public CustomList, public HistoryListHost
{
    Q_OBJECT

public:
    SlaveViewList(const QString& devId, QWidget* parent);

    QString devId() const { return m_devId; }

    TransTaskItem* addTransTask(const TransTaskType& type, const TransFileStateList& states);
    void addHistoryItem(int historyId);
    void addNotification(int notificationId);
    void updateNotification(int notificationId);
    void clearHistory();
    void stopAllTransfers();
    bool isTransferring() const;
    // The time of the bottom-most timed row; epoch 0 when there is none.
    QDateTime lastItemTime() const;
    // Pages n more entries in; the number of rows the database gave.
    int loadPages(int n);
    // Pages in until the oldest entry shown is earlier than t.
    void loadUntil(const QDateTime& t);
    // The time of the oldest entry paged in so far, or now when none.
    QDateTime pagingCursor() const;

    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();
    int currentRow() const { return m_currentRow; }

    // Where a row of time t goes; -1 when a row without time is in the way.
    int timeInsertRow(const QDateTime& t) const;
    // The row's time, when it has one.
    static bool itemTime(const CustomItem* row, QDateTime* time);

    QString roomDeviceId() const override { return m_devId; }
    bool isShareLinkList() const override { return m_devId.isEmpty(); }
    void refreshDateLinesLater() override;

public slots:
    void asyncLoad();
    void asyncRefreshDateItem();
    void recvScrollMoved(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Where paging stands in one kind of row: the time and ID of the oldest
    // row paged in, or open before the first page.
    struct Cursor
    {
        bool open = true;
        QDateTime time;
        int id = 0;
        void advanceTo(const QDateTime& t, int rowId);
    };

    void insertRow(CustomItem* row, int at);
    int firstRowAtOrAfter(const QDateTime& t) const;
    void removeDateLines();
    void removeUnreadLines();
    void rebuildDateLines();
    void syncDateLines(bool unreadFollows = false);
    int loadPages(int n, bool unreadFollows);
    bool unreadLineInPlace(int row, const QDateTime& t) const;
    void placeUnreadLine(const QDateTime& t);
    void repositionUnreadLine();
    int loadHistoryPage(int n);
    int insertNotifications(const QList<class NotificationInfo>& notes);
    bool appendNotification(int notificationId);
    NotificationItem* makeNotification(const NotificationInfo& note);
    int historyRow(int historyId) const;
    int notificationRow(int notificationId) const;
    bool isContentRow(int row) const;
    int firstContentRow() const;
    int lastContentRow() const;
    bool focusRow(int row);
    void moveToRow(int row, bool upwards);
    void loadAtTop();
    void showFirstPage();

    QString m_devId;
    bool m_loading = false;
    bool m_scrollPending = false;
    int m_currentRow = 0;
    Cursor m_historyCursor;
    Cursor m_notificationCursor;
};
