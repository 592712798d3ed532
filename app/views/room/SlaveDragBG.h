#pragma once

#include <QPixmap>
#include <QWidget>

// The overlay over a room while files are dragged over it: darkened, with a
// picture and "Drop Files Here To Send" inside a dashed frame.
class SlaveDragBG : public QWidget
{
    Q_OBJECT

public:
    explicit SlaveDragBG(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    QPixmap m_text;
};
