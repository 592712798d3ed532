/*
 * Title strip of a transfer card: a centred label whose text follows the transfer type, over a
 * one-pixel grey bottom rule. The label's text can later be replaced by a loading text.
 */
#include "TopBarTransTask.h"

#include "CustomFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

TopBarTransTask::TopBarTransTask(const TransTaskType& type, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title, 0, Qt::AlignCenter);
    m_title->setFont(CustomFont(13).font());
    switch (type.value()) {
    case TransTaskType::SendDirect:
    case TransTaskType::SendHybrid:
        m_title->setText(tr("Sending..."));
        break;
    case TransTaskType::SendUpload:
        m_title->setText(tr("Uploading..."));
        break;
    case TransTaskType::RecvDirect:
    case TransTaskType::RecvHybrid:
        m_title->setText(tr("Receiving..."));
        break;
    case TransTaskType::RecvUpload:
        m_title->setText(tr("Downloading..."));
        break;
    // Any other type leaves the title empty.
    default:
        break;
    }
    setFixedHeight(34);
}

void TopBarTransTask::showLoading()
{
    // Replaces the type's title, and nothing here restores it.
    m_title->setText(tr("Loading..."));
}

QString TopBarTransTask::title() const
{
    return m_title->text();
}

void TopBarTransTask::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(222, 222, 222));
    // The line sits on the last pixel row, height minus one, so it stays inside the widget's rect.
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
}
