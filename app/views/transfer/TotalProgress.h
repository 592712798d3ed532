#pragma once

#include "TransFileStateList.h"
#include "TransTaskType.h"

#include <QWidget>

class HistoryInfo;
class QColor;
class QProgressBar;
class QTimer;

// The overall progress bar of a transfer: while it runs, percentage and
// estimated remaining time in the colour of the transfer's direction; for a
// stored transfer, the stored percentage in grey.
class TotalProgress : public QWidget
{
    Q_OBJECT

public:
    TotalProgress(const TransTaskType& type, QWidget* parent);
    // Fixed form from a history entry's counted and transferred sizes.
    TotalProgress(const HistoryInfo& info, QWidget* parent);
    // Leaves the task bar's combined progress.
    ~TotalProgress() override;

    // Live form only.
    void update(const TransFileStateList& files);
    QProgressBar* bar() const { return m_bar; }

    // hh:mm:ss, the hours not wrapped.
    static QString timeText(quint32 seconds);

private:
    void build(const QColor& chunk);
    // Percentage and, while bytes move, the time left.
    void showProgress();

    QProgressBar* m_bar;
    // This row's entry in the task bar's combined progress.
    QString m_taskbarKey;
    // Seconds since 1970 of the first update; 0 before it.
    quint32 m_startTime = 0;
    // Bytes of the transfer at the first update.
    qint64 m_startDone = 0;
    // Bytes of the transfer and of its files at the last update.
    qint64 m_done = 0;
    qint64 m_total = 0;
    // Runs while bytes moved lately.
    QTimer* m_moving = nullptr;
};
