#pragma once

#include <QPixmap>
#include <QWidget>

// The dashed drop area the send dialog shows while its list is empty; a left
// click asks for files.
class SendEmptyListView : public QWidget
{
    Q_OBJECT

public:
    explicit SendEmptyListView(QWidget* parent);
    ~SendEmptyListView() override;

signals:
    void addFilesPushed();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_hint;
};
