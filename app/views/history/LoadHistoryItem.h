#pragma once

#include "CustomItem.h"
#include "HistoryInfo.h"

#include <QDateTime>

class LoadHistoryCoreItem;
class Warning;

// The row of one history entry in a room or in the shared-links list: the
// card beside its time, outgoing entries on the right and incoming ones on
// the left, with the warning sign of an unfinished entry.
class LoadHistoryItem : public CustomItem
{
    Q_OBJECT

public:
    LoadHistoryItem(const HistoryInfo& info, QWidget* parent);

    QDateTime time() const { return m_time; }
    int historyId() const { return m_historyId; }
    int type() const { return m_type; }
    LoadHistoryCoreItem* core() const { return m_coreItem; }
    Warning* warning() const { return m_warning; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeWarning();

    int m_historyId;
    QString m_key;
    QDateTime m_time;
    QDateTime m_expireTime;
    QString m_peerDev;
    int m_type;
    QString m_url;
    LoadHistoryCoreItem* m_coreItem;
    Warning* m_warning;
};
