#pragma once

#include <QDate>
#include <QWidget>

class QLabel;

// The date of the rows below, centred between two light rules.
class DateLineCoreItem : public QWidget
{
    Q_OBJECT

public:
    DateLineCoreItem(const QDate& date, QWidget* parent);
    ~DateLineCoreItem() override;

    QDate date() const { return m_date; }
    QLabel* dateLabel() const { return m_dateLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate m_date;
    QLabel* m_dateLabel;
};
