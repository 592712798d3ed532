#pragma once

#include "NotificationInfo.h"

#include <QWidget>

class CustomLoadingLabel;
class TopBarNotification;
class MiddleBarNotification;
class BottomBarNotification;

// The white card of a notification: title bar, comment and files, and the
// bar with the time left and "Receive". While a receive starts, a loading
// overlay covers the lower part.
class NotificationCoreItem : public QWidget
{
    Q_OBJECT

public:
    NotificationCoreItem(const NotificationInfo& info, QWidget* parent);

    void setLoading(bool on);
    bool isLoading() const;
    // Hands the row that holds this card to its list's removal and deletes
    // the stored notification; false, and nothing done, outside a row.
    bool removeRow(int id);

    TopBarNotification* topBar() const { return m_topBar; }
    BottomBarNotification* bottomBar() const { return m_bottomBar; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TopBarNotification* m_topBar;
    MiddleBarNotification* m_middleBar;
    BottomBarNotification* m_bottomBar;
    CustomLoadingLabel* m_loading;
};
