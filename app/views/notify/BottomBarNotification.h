#pragma once

#include "NotificationInfo.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class CustomButton;
class QLabel;

// The card's bar with the time the key has left and "Receive". A press
// starts an ordinary receive of the key; once that transfer begins (or ends)
// the row, its stored notification and its desktop toast go. A key from one
// of the account's own devices is received without a press.
class BottomBarNotification : public QWidget
{
    Q_OBJECT

public:
    // Starts the receive of the record's key and connects the receiver's
    // beginTrans(), endTrans(), error(const QString&) and
    // linkSharing(const QString&) to the bar.
    using ReceiveStarter = std::function<void(const NotificationInfo& record, QObject* bar)>;

    BottomBarNotification(const NotificationInfo& info, QWidget* parent);

    static QString expiryText(int seconds);
    // The program installs the receive flow here; none, nothing is started.
    static void setReceiveStarter(ReceiveStarter starter);

    bool isReceiving() const { return m_receiving; }
    bool isReceiveShown() const;
    QString expiryLabelText() const;

public slots:
    void receivePushed();
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    // The key is a share link of the partner's cloud: its download runs
    // only once the partner's terms were accepted.
    void slotLinkSharing(const QString& url);
    void expUpdate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void removeItem();
    void setCoreLoading(bool on);
    void startReceive();
    void endReceiving();

    NotificationInfo m_record;
    bool m_removed = false;
    bool m_receiving = false;
    QLabel* m_expiry;
    CustomButton* m_receive;
    QTimer m_expiryTimer;
};
