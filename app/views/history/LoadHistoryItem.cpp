#include "LoadHistoryItem.h"

#include "HistoryListHost.h"
#include "LoadHistoryCoreItem.h"
#include "TimeBar.h"
#include "TransTaskType.h"
#include "Warning.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

bool isOutgoing(int type)
{
    return type == TransTaskType::SendDirect || type == TransTaskType::SendUpload ||
           type == TransTaskType::SendHybrid;
}

} // namespace

LoadHistoryItem::LoadHistoryItem(const HistoryInfo& info, QWidget* parent)
    : CustomItem(parent), m_historyId(info.id()), m_key(info.send24Info().key()),
      m_time(info.time()), m_expireTime(info.send24Info().expireTime()), m_peerDev(info.peerDev()),
      m_type(info.type()), m_url(info.send24Info().url())
{
    m_coreItem = new LoadHistoryCoreItem(info, this);
    auto* grid = new QGridLayout(this);
    auto* timeBar = new TimeBar(m_time, this);
    const HistoryListHost* host = HistoryListHost::of(m_coreItem);
    if (m_type == TransTaskType::SendUpload && host && host->isShareLinkList()) {
        grid->setContentsMargins(14, 8, 14, 0);
        grid->addWidget(m_coreItem, 0, 0);
        grid->addWidget(timeBar, 1, 0, Qt::AlignLeft);
    } else {
        grid->setContentsMargins(14, 8, 14, 8);
        const bool outgoing = isOutgoing(m_type);
        auto* spacer = new QWidget(this);
        spacer->setFixedWidth(125);
        grid->addWidget(spacer, 0, outgoing ? 0 : 2);
        auto* timeBox = new QVBoxLayout;
        timeBox->setContentsMargins(0, 0, 0, 11);
        timeBox->addWidget(timeBar, 0, Qt::AlignLeft | Qt::AlignBottom);
        grid->addLayout(timeBox, 0, 1);
        grid->addWidget(m_coreItem, 0, outgoing ? 2 : 0);
        grid->setColumnStretch(0, outgoing ? 0 : 1);
        grid->setColumnStretch(1, 0);
        grid->setColumnStretch(2, outgoing ? 1 : 0);
    }
    m_warning = new Warning(info, this);
    m_warning->raise();
}

void LoadHistoryItem::resizeEvent(QResizeEvent* event)
{
    CustomItem::resizeEvent(event);
    placeWarning();
}

void LoadHistoryItem::placeWarning()
{
    if (!m_warning)
        return;
    if (m_type == TransTaskType::SendDirect || m_type == TransTaskType::SendHybrid) {
        if (m_coreItem)
            m_warning->move(m_coreItem->x() - 12, 0);
    } else if (m_type == TransTaskType::SendUpload || m_type == TransTaskType::RecvDirect ||
               m_type == TransTaskType::RecvUpload || m_type == TransTaskType::RecvHybrid) {
        m_warning->move(2, 0);
    }
}
