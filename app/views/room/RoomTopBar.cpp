/*
 * Draws a room's title bar with a title and a delete button. The room without a device id gets a
 * fixed title; any other room gets the device profile passed to setDevice. Pressing delete asks
 * for confirmation in a modal popup. Once confirmed, it hides the peer's entries through
 * HistoryDao, removes its notifications and emits historyDeleted so the room can clear its list.
 */
#include "RoomTopBar.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "HistoryDao.h"
#include "NotificationDao.h"
#include "PeerDevInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

RoomTopBar::RoomTopBar(const QString& devId, QWidget* parent)
    : QWidget(parent), m_devId(devId), m_titleLabel(new QLabel(this))
{
    setFixedHeight(40);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 0, 18, 0);
    // Plain text: the name comes from the service.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setStyleSheet(QStringLiteral("color:#010101;"));
    m_titleLabel->setFont(CustomFont(12).font());
    if (devId.isEmpty())
        m_titleLabel->setText(tr("Share For 24hrs"));
    m_deleteButton = new CustomButton(QStringLiteral(":resource/room/delete_normal.png"),
                                      QStringLiteral(":resource/room/delete_focus.png"), this);
    m_deleteButton->setHandCursor(true);
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    connect(m_deleteButton, SIGNAL(clicked()), this, SLOT(delPushed()));
    layout->addWidget(m_titleLabel, 1);
    layout->addWidget(m_deleteButton, 2, Qt::AlignRight);
}

void RoomTopBar::setDevice(const PeerDevInfo& device)
{
    // The room without a device id keeps its fixed title.
    if (!m_devId.isEmpty())
        m_titleLabel->setText(device.profile());
}

QString RoomTopBar::title() const
{
    return m_titleLabel->text();
}

void RoomTopBar::delPushed()
{
    // exec runs a nested event loop in which this bar may be destroyed; the guard stops the steps
    // below from touching a deleted object.
    QPointer<RoomTopBar> self(this);
    CustomPopUpWidget question(tr("Are You Sure You Want To Delete All History?"),
                               CustomPopUpWidget::Question);
    question.exec();
    if (!self || !question.isAccepted())
        return;
    HistoryDao::instance()->hideHistoryOfPeer(m_devId);
    HistoryDao::instance()->hideRecvShareDevsOf(m_devId);
    NotificationDao::instance()->removeByPeer(m_devId);
    emit historyDeleted(m_devId);
}

void RoomTopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(212, 212, 212));
    // A one-pixel grey rule runs along the bottom edge.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
