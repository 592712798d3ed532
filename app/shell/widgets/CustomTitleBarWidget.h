#pragma once

#include <QPoint>
#include <QWidget>

// The title strip of the frameless dialogs: the logo, a light rule along the
// bottom, and a left-button drag that moves the parent window.
class CustomTitleBarWidget : public QWidget
{
    Q_OBJECT

public:
    // parent is the frameless window that the strip moves.
    explicit CustomTitleBarWidget(QWidget* parent);
    ~CustomTitleBarWidget() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_dragOffset;
};
