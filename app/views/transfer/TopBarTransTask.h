#pragma once

#include "TransTaskType.h"

#include <QWidget>

class QLabel;

// The title strip of a transfer card: what the transfer does.
class TopBarTransTask : public QWidget
{
    Q_OBJECT

public:
    TopBarTransTask(const TransTaskType& type, QWidget* parent);

    void showLoading();
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
};
