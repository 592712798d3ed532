#pragma once

#include <QPixmap>
#include <QWidget>

// The small mark that rows of files received through a link show.
class ShareLinkRecvArrow : public QWidget
{
public:
    explicit ShareLinkRecvArrow(QWidget* parent);
    ~ShareLinkRecvArrow() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
};
