/*
 * Builds a fixed-height card for one earlier share link from its HistoryInfo. It has a header with
 * the creation time and the remaining validity, a file-count and size summary, the link widget,
 * and a Share button that slides in a ShareLinkSelect panel. A timer repeats refreshExpiry while
 * time remains and stops once the link has expired. The card is drawn as a rounded rectangle inset
 * from the widget's bounds.
 */
#include "ShareLinkItem.h"

#include "AppDelays.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "Send24LinkURL.h"
#include "ShareLinkSelect.h"
#include "SizeConvertor.h"
#include "TimeFormatProvider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor Card(255, 255, 255);
const QColor Border(225, 225, 225);

} // namespace

ShareLinkItem::ShareLinkItem(const HistoryInfo& entry, QWidget* parent)
    : CustomItem(parent), m_entry(entry)
{
    buildUi();
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(refreshExpiry()));
    // Fills the expiry label at once and starts the timer if the link has not expired yet.
    refreshExpiry();
}

ShareLinkItem::~ShareLinkItem() = default;

QString ShareLinkItem::expiryTextFor(qint64 secondsLeft)
{
    // Zero and negative counts both read as expired.
    if (secondsLeft < 1)
        return tr("Expired");
    // Hours and minutes are truncated and seconds are dropped: 5400 seconds gives 1 hour and (5400
    // % 3600) / 60 = 30 minutes, "Exp.1h 30m", and 59 seconds gives "Exp.0h 0m".
    return tr("Exp.%1h %2m").arg(secondsLeft / 3600).arg((secondsLeft % 3600) / 60);
}

QString ShareLinkItem::expiryText() const
{
    return m_expiryLabel->text();
}

QString ShareLinkItem::summaryText() const
{
    return m_summaryLabel->text();
}

void ShareLinkItem::buildUi()
{
    setFixedHeight(ItemHeight);
    const QDateTime local = m_entry.time().toLocalTime();
    TimeFormatProvider* format = TimeFormatProvider::instance();
    m_timeLabel = new QLabel(
        format->dateText(local.date()) + QLatin1Char(' ') + format->timeText(local.time()), this);
    m_timeLabel->setFont(CustomFont(8).font());
    m_timeLabel->setStyleSheet(QStringLiteral("color:#929292"));
    m_expiryLabel = new QLabel(this);
    m_expiryLabel->setFont(CustomFont(8).font());
    m_expiryLabel->setStyleSheet(QStringLiteral("color:#FF5D48"));
    auto* header = new QHBoxLayout;
    header->addWidget(m_timeLabel);
    header->addStretch(1);
    header->addWidget(m_expiryLabel);

    const TransCountInfo counts = m_entry.countInfo();
    const SizeConvertor* sizes = SizeConvertor::instance();
    // The unit is picked once from the byte count and then passed both to numberIn and as the
    // shown text, so the number and the unit always agree.
    const QString unit = sizes->unitFor(counts.fileSize());
    m_summaryLabel =
        new QLabel(tr("%1 Files (%2 %3)")
                       .arg(counts.fileCount())
                       .arg(sizes->numberIn(static_cast<quint64>(counts.fileSize()), unit), unit),
                   this);
    m_summaryLabel->setFont(CustomFont(10).font());
    m_summaryLabel->setStyleSheet(QStringLiteral("color:#000000"));

    m_link = new Send24LinkURL(m_entry.send24Info(), this);
    m_shareButton = new CustomButton(tr("Share"), this);
    m_shareButton->setFont(CustomFont(9).font());
    m_shareButton->setStyleSheet(QStringLiteral(
        "QPushButton{color:#ffffff; background-color:#ff5d48; border:0px; border-radius:2px; "
        "padding:4px 10px;}QPushButton:hover{background-color:#cc2e1a;}"));
    m_shareButton->setCursor(Qt::PointingHandCursor);
    connect(m_shareButton, SIGNAL(clicked()), this, SLOT(sharePushed()));

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(18, 14, 18, 14);
    box->setSpacing(8);
    box->addLayout(header);
    box->addWidget(m_summaryLabel);
    box->addWidget(m_link);
    box->addStretch(1);
    box->addWidget(m_shareButton, 0, Qt::AlignRight);

    m_panel = new ShareLinkSelect(this);
    // The link is set again in sharePushed, right before the panel slides in.
    m_panel->setLink(link());
}

void ShareLinkItem::refreshExpiry()
{
    const qint64 left = m_entry.send24Info().remainSecs();
    m_expiryLabel->setText(expiryTextFor(left));
    // Once the link has expired the timer stops, and nothing in this class starts it again.
    if (left < 1) {
        m_timer.stop();
        return;
    }
    // QTimer::start on a running timer would restart its interval, so the timer is started only
    // when it is idle.
    if (!m_timer.isActive())
        m_timer.start(AppDelays::scaledMsecs(AppDelays::ShareStateRefresh));
}

void ShareLinkItem::sharePushed()
{
    m_panel->setLink(link());
    m_panel->slideIn();
}

void ShareLinkItem::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Border);
    painter.setBrush(Card);
    // The half-pixel inset puts the one-pixel antialiased border on pixel centres, four pixels
    // inside each edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5), 5, 5);
    // CustomItem's own painting follows and lies over the card.
    CustomItem::paintEvent(event);
}
