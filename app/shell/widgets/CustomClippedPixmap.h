#pragma once

#include <QPixmap>
#include <QWidget>

// A picture clipped to the ellipse of the widget (round profile and device
// pictures), scaled to cover the widget; a null picture paints nothing.
class CustomClippedPixmap : public QWidget
{
public:
    explicit CustomClippedPixmap(QWidget* parent);
    ~CustomClippedPixmap() override;

    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
};
