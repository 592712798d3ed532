/*
 * Wraps a single QLabel in a grid without margins so that the widget acts as a clickable label.
 * The setters forward to the inner label. An event filter on that label turns each mouse release
 * into clickClipBoard(), with a tooltip at the pointer when m_toolTipText is set. The widget
 * itself shows a pointing hand while the pointer is over it.
 */
#include "CustomClipBoardLabel.h"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolTip>

CustomClipBoardLabel::CustomClipBoardLabel(QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label->setMargin(0);
    // Plain text by default, so markup shows literally unless setTextFormat changes it.
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label, 0, 0);
    m_label->installEventFilter(this);
}

CustomClipBoardLabel::~CustomClipBoardLabel() = default;

void CustomClipBoardLabel::setText(const QString& text)
{
    m_label->setText(text);
}

QString CustomClipBoardLabel::text() const
{
    return m_label ? m_label->text() : QString();
}

void CustomClipBoardLabel::setAlignment(Qt::Alignment alignment)
{
    m_label->setAlignment(alignment);
}

void CustomClipBoardLabel::setTextFormat(Qt::TextFormat format)
{
    m_label->setTextFormat(format);
}

QFont CustomClipBoardLabel::font() const
{
    return m_label ? m_label->font() : QFont();
}

void CustomClipBoardLabel::setFont(const QFont& font)
{
    m_label->setFont(font);
}

void CustomClipBoardLabel::setStyleSheet(const QString& styleSheet)
{
    m_label->setStyleSheet(styleSheet);
}

bool CustomClipBoardLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        if (!m_toolTipText.isEmpty())
            QToolTip::showText(QCursor::pos(), m_toolTipText);
        emit clickClipBoard();
        // Returning true consumes the release, so the label never sees it; a release of any mouse
        // button counts.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CustomClipBoardLabel::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void CustomClipBoardLabel::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}
