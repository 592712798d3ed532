/*
 * Shows whether a pushed key has been received, using one label set from the entry at
 * construction. While the key is unreceived and still has time left, the bar listens for receipt
 * notices of that key and schedules an expiry for the key's expire time. Receipt turns the label
 * to "Received", and expiry turns any other state to "Unknown".
 */
#include "ReceivedBar.h"

#include "CustomFont.h"
#include "ExpiryScheduler.h"
#include "HistoryClock.h"
#include "RecptKeyListener.h"
#include "TextColour.h"

#include <QHBoxLayout>
#include <QLabel>

ReceivedBar::ReceivedBar(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_info(info), m_stateLabel(new QLabel(this)),
      m_expiry(new ExpiryScheduler(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setTextColour(m_stateLabel, QColor(0x92, 0x92, 0x92));
    m_stateLabel->setFont(CustomFont(10).font());
    layout->addWidget(m_stateLabel);
    const int remaining = info.send24Info().remainSecs();
    if (info.isReceived())
        m_stateLabel->setText(tr("Received"));
    else if (HistoryClock::now() < info.send24Info().expireTime())
        m_stateLabel->setText(tr("Not Yet Received"));
    else
        m_stateLabel->setText(tr("Unknown"));
    // Received or already-expired entries keep their first text; no listener or schedule is set up
    // for them.
    if (!info.isReceived() && remaining > 0) {
        connect(RecptKeyListener::instance(), SIGNAL(sendSigRecvDoneKey(const QString&)), this,
                SLOT(recvSigRecvDoneKey(const QString&)));
        connect(m_expiry, SIGNAL(expired()), this, SLOT(expired()));
        m_expiry->schedule(info.send24Info().expireTime());
    }
}

QString ReceivedBar::stateText() const
{
    return m_stateLabel->text();
}

void ReceivedBar::recvSigRecvDoneKey(const QString& key)
{
    // Notices arrive for every key, so only one that matches this entry's key changes the label.
    if (key == m_info.send24Info().key())
        m_stateLabel->setText(tr("Received"));
}

void ReceivedBar::expired()
{
    // Expiry never undoes a receipt that has already been shown.
    if (m_stateLabel->text() != tr("Received"))
        m_stateLabel->setText(tr("Unknown"));
}
