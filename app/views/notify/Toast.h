#pragma once

#include "NotificationInfo.h"

#include <QString>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

// A small card at the bottom right of the desktop that tells who pushed
// files, with the comment and how many files of what size. It closes itself
// after a while, on its close button, or when clicked, which opens the
// sender's room. A top-level window although the manager is its parent.
class Toast : public QWidget
{
    Q_OBJECT

public:
    Toast(const NotificationInfo& record, QWidget* parent);

    QString key() const { return m_record.key(); }
    const NotificationInfo& record() const { return m_record; }

signals:
    void removed(const QString& key);
    // The card was clicked: the sender's room should open.
    void clicked(const QString& peerDev);

public slots:
    void removePushed();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    NotificationInfo m_record;
};
