/*
 * Draws the card's title bar with a title and a close button. Closing asks for confirmation, then
 * removes the row and its stored notification through the parent NotificationCoreItem. It emits
 * deleted with the id only when that removal succeeded. While the card is loading, the title reads
 * "Loading..." and the close button is hidden.
 */
#include "TopBarNotification.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "NotificationCoreItem.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

TopBarNotification::TopBarNotification(const NotificationInfo& info, QWidget* parent)
    : QWidget(parent), m_record(info)
{
    setFixedHeight(34);
    m_title = new QLabel(tr("Incoming Files"), this);
    m_title->setObjectName(QStringLiteral("notificationTitle"));
    m_title->setStyleSheet(QStringLiteral("color: rgb(0, 0, 0);"));
    m_title->setFont(CustomFont(13).font());

    m_close = new CustomButton(QStringLiteral(":resource/common/close_x.png"),
                               QStringLiteral(":resource/common/close_x_pressed.png"), this);
    m_close->setObjectName(QStringLiteral("notificationClose"));
    m_close->setHandCursor(true);
    connect(m_close, SIGNAL(clicked()), this, SLOT(removePushed()));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 10, 0);
    grid->setSpacing(0);
    grid->addWidget(m_title, 0, 1, Qt::AlignCenter);
    grid->addWidget(m_close, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    // Equal stretch on the empty first column and on the button's column keeps the title centered
    // across the whole bar.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(2, 1);
}

void TopBarNotification::setLoading(bool on)
{
    m_title->setText(on ? tr("Loading...") : tr("Incoming Files"));
    // Hidden while a receive starts, so the card cannot be deleted mid-start.
    m_close->setVisible(!on);
}

QString TopBarNotification::title() const
{
    return m_title->text();
}

bool TopBarNotification::isCloseShown() const
{
    return !m_close->isHidden();
}

void TopBarNotification::removePushed()
{
    QPointer<TopBarNotification> self(this);
    CustomPopUpWidget question(tr("Are You Sure You Want To Delete The Incoming File?"),
                               CustomPopUpWidget::Question);
    question.exec();
    // The question runs its own event loop; a bar deleted meanwhile, or a refused question, stops
    // here.
    if (!self || !question.isAccepted())
        return;
    auto* core = qobject_cast<NotificationCoreItem*>(parentWidget());
    if (!core || !core->removeRow(m_record.id()))
        return;
    emit deleted(m_record.id());
}

void TopBarNotification::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(222, 222, 222));
    // A single line on the bottom edge separates the bar from the body.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
