#pragma once

#include <QWidget>

class CustomButton;
class PeerDevInfo;
class QLabel;

// The title bar of a room: the device's profile name and the button that
// deletes the room's whole history.
class RoomTopBar : public QWidget
{
    Q_OBJECT

public:
    RoomTopBar(const QString& devId, QWidget* parent);

    void setDevice(const PeerDevInfo& device);
    QString title() const;
    CustomButton* deleteButton() const { return m_deleteButton; }

signals:
    // The user confirmed; the rows are hidden in the database already.
    void historyDeleted(const QString& devId);

public slots:
    void delPushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_devId;
    QLabel* m_titleLabel;
    CustomButton* m_deleteButton;
};
