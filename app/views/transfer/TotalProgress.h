#pragma once

#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QWidget>

class QProgressBar;

// The overall progress bar of a running transfer: percentage and estimated
// remaining time, in the colour of the transfer's direction.
class TotalProgress : public QWidget
{
    Q_OBJECT

public:
    TotalProgress(const TransTaskType& type, QWidget* parent);

    void update(const TransFileStateList& files);
    QProgressBar* bar() const { return m_bar; }

    // hh:mm:ss, the hours not wrapped.
    static QString timeText(quint32 seconds);

private:
    QProgressBar* m_bar;
    // Seconds since 1970 of the first update; 0 before it.
    quint32 m_startTime = 0;
};
