#pragma once

#include "NotificationInfo.h"

#include <QWidget>

class CustomButton;
class QLabel;

// The card's title strip with its close button, which deletes the
// notification without receiving it.
class TopBarNotification : public QWidget
{
    Q_OBJECT

public:
    TopBarNotification(const NotificationInfo& info, QWidget* parent);

    void setLoading(bool on);
    QString title() const;
    bool isCloseShown() const;

signals:
    // The row was removed by its close button: the room should redraw its
    // date lines.
    void deleted(int id);

public slots:
    void removePushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotificationInfo m_record;
    QLabel* m_title;
    CustomButton* m_close;
};
