#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

// The time of day beside a card, in the display locale's short format. It
// paints its text itself: a room may hold thousands of cards.
class TimeBar : public QWidget
{
    Q_OBJECT

public:
    TimeBar(const QDateTime& time, QWidget* parent);

    QString text() const { return m_text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
