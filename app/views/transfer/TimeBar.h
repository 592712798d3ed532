#pragma once

#include <QDateTime>
#include <QWidget>

class QLabel;

// The time of day beside a card, in the display locale's short format.
class TimeBar : public QWidget
{
    Q_OBJECT

public:
    TimeBar(const QDateTime& time, QWidget* parent);

    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
};
