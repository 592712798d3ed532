#pragma once

#include "HistoryInfo.h"

#include <QWidget>

class ExpiryScheduler;
class QLabel;

// Whether the other party has received a key pushed to it: "Received",
// "Not Yet Received" while the key is valid, "Unknown" after.
class ReceivedBar : public QWidget
{
    Q_OBJECT

public:
    ReceivedBar(const HistoryInfo& info, QWidget* parent);

    QString stateText() const;

public slots:
    void recvSigRecvDoneKey(const QString& key);
    void expired();

private:
    HistoryInfo m_info;
    QLabel* m_stateLabel;
    ExpiryScheduler* m_expiry;
};
