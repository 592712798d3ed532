/*
 * Shows how long a share link stays valid and, while it does, a button that opens the row's share
 * panel. The entry is read through a pointer on every refresh, and a timer redraws the text until
 * the time runs out. At that point the button is hidden and the timer stops.
 */
#include "TopBarSend24Info.h"

#include "AppDelays.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "HistoryInfo.h"
#include "LoadHistoryItem.h"

#include <QGridLayout>
#include <QLabel>

TopBarSend24Info::TopBarSend24Info(const HistoryInfo* info, QWidget* parent)
    : QWidget(parent), m_info(info)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    m_shareButton =
        new CustomButton(QStringLiteral(":resource/sharelink/ic_share_close_normal.png"),
                         QStringLiteral(":resource/sharelink/ic_share_close_focus.png"), this);
    m_shareButton->setHandCursor(true);
    m_shareButton->setCursor(Qt::PointingHandCursor);
    connect(m_shareButton, SIGNAL(clicked()), this, SLOT(sharePushed()));
    // The button and the label share row 0: the button sits at the left and the label is centred
    // across both columns.
    grid->addWidget(m_shareButton, 0, 0, 1, 1, Qt::AlignLeft);

    m_expiryLabel = new QLabel(this);
    m_expiryLabel->setFont(CustomFont(13).font());
    m_expiryLabel->setTextFormat(Qt::RichText);
    m_expiryLabel->setText(expiryText(remainSecs()));
    grid->addWidget(m_expiryLabel, 0, 0, 1, 2, Qt::AlignCenter);

    // An entry that is already expired shows "Expired", gets no button and starts no timer.
    if (remainSecs() < 1)
        m_shareButton->hide();
    if (remainSecs() > 0) {
        connect(&m_timer, SIGNAL(timeout()), this, SLOT(expUpdate()));
        m_timer.start(AppDelays::scaledMsecs(AppDelays::KeyValidityRefresh));
    }
}

QString TopBarSend24Info::expiryText(int seconds)
{
    if (seconds < 1)
        return tr("Expired");
    // For example, 5000 seconds gives "Exp.1h 23m" and 90000 gives "Exp.25h 0m". Anything under a
    // minute shows "Exp.0h 0m".
    return tr("Exp.%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

int TopBarSend24Info::remainSecs() const
{
    return m_info->send24Info().remainSecs();
}

void TopBarSend24Info::expUpdate()
{
    // The label is still set after the timer stops, so the last tick leaves "Expired" on screen.
    if (remainSecs() < 1) {
        m_shareButton->hide();
        m_timer.stop();
    }
    m_expiryLabel->setText(expiryText(remainSecs()));
}

void TopBarSend24Info::sharePushed()
{
    // If no LoadHistoryItem encloses the bar, the click does nothing.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* row = qobject_cast<LoadHistoryItem*>(w)) {
            row->shareLinkPushed();
            return;
        }
    }
}
