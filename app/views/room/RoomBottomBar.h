#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The fade at the foot of a room with the hint that a click there or a drop
// sends files. Mouse events pass through it to the room.
class RoomBottomBar : public QWidget
{
    Q_OBJECT

public:
    RoomBottomBar(const QString& devId, QWidget* parent);

    void setHintVisible(bool visible);
    QLabel* hintLabel() const { return m_hintLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_devId;
    QLabel* m_hintLabel;
    QPixmap m_background;
};
