/*
 * Draws a 24-pixel warning icon on unfinished entries whose key still has time left. It lets mouse
 * events pass through to the card. ExpiryScheduler repaints the widget at the key's expiry time,
 * and from then on paintEvent draws nothing.
 */
#include "Warning.h"

#include "ExpiryScheduler.h"
#include "TransTaskType.h"

#include <QPainter>

Warning::Warning(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_info(info), m_expiry(new ExpiryScheduler(this))
{
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setVisible(applies(info));
    if (applies(info)) {
        connect(m_expiry, SIGNAL(expired()), this, SLOT(repaint()));
        m_expiry->schedule(info.send24Info().expireTime());
    }
}

bool Warning::applies(const HistoryInfo& info)
{
    // Direct transfers never get the sign, and finished entries (result 0) do not either.
    return info.result() != 0 && info.type() != TransTaskType::SendDirect &&
           info.type() != TransTaskType::RecvDirect && info.send24Info().remainSecs() > 0;
}

bool Warning::isSignShown() const
{
    // isVisibleTo counts the widget as visible even while the card itself is not yet shown.
    return isVisibleTo(parentWidget()) && m_info.send24Info().remainSecs() > 0;
}

void Warning::paintEvent(QPaintEvent*)
{
    if (!isSignShown())
        return;
    // Read on first paint: most cards never show the sign.
    if (m_icon.isNull())
        m_icon = QPixmap(QStringLiteral(":resource/room/exclamationcard.png"));
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_icon);
}
