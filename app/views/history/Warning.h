#pragma once

#include "HistoryInfo.h"

#include <QPixmap>
#include <QWidget>

class ExpiryScheduler;

// The warning sign on an unfinished history entry whose key can still be
// used; it disappears when the key expires.
class Warning : public QWidget
{
    Q_OBJECT

public:
    Warning(const HistoryInfo& info, QWidget* parent);

    // Whether the entry calls for the sign at all.
    static bool applies(const HistoryInfo& info);
    bool isSignShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HistoryInfo m_info;
    QPixmap m_icon;
    ExpiryScheduler* m_expiry;
};
