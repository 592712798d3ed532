/*
 * Shows a peer's comment at a height that fits the wrapped text plus 15 pixels, capped at 100. A
 * comment that fits is painted by the bar itself. A longer one gets a read-only QPlainTextEdit at
 * once, capped at 100 pixels. A left click on a painted comment builds that edit at the bar's
 * current height. heightFor uses the same measurement so that callers can size a bar before making
 * it.
 */
#include "CommentBar.h"

#include "CustomFont.h"
#include "CustomList.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextOption>
#include <QVBoxLayout>

namespace {
constexpr int MaxHeight = 100;
constexpr int Padding = 15;
const QColor Grey(0x92, 0x92, 0x92);

int textHeight(const QFont& font, const QString& text)
{
    // Measures the text wrapped at a width of 200. The zero height lets the bounding rectangle
    // grow to whatever height the wrapped lines need.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, 200, 0), Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                      text)
        .height();
}
} // namespace

int CommentBar::heightFor(const QString& text)
{
    // Example: a measured height of 90 gives 90 + 15 = 105, which is capped to 100. This matches
    // the text-box case in the constructor.
    return qMin(textHeight(CustomFont(10).font(), text) + Padding, MaxHeight);
}

CommentBar::CommentBar(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    const QFont font = CustomFont(10).font();
    setFont(font);
    const int wanted = textHeight(font, text) + Padding;
    // Example: a measured height of 40 gives 55, which is at most 100, so the bar paints the text
    // itself at 55 pixels.
    if (wanted <= MaxHeight) {
        setFixedHeight(wanted);
        setCursor(Qt::IBeamCursor);
        return;
    }
    makeTextEdit(MaxHeight);
}

void CommentBar::makeTextEdit(int height)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_edit = new QPlainTextEdit(this);
    layout->addWidget(m_edit);
    // Plain text: the comment comes from a peer.
    m_edit->setPlainText(m_text);
    m_edit->setReadOnly(true);
    m_edit->setContentsMargins(0, 0, 0, 0);
    m_edit->document()->setDocumentMargin(0);
    m_edit->setFont(font());
    m_edit->setStyleSheet(QStringLiteral("border:0px; color: #929292;"));
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->verticalScrollBar()->setStyleSheet(CustomList::scrollBarStyle());
    m_edit->setFixedHeight(height);
}

void CommentBar::mousePressEvent(QMouseEvent* event)
{
    // Once the text box exists, or for buttons other than the left one, default handling applies.
    // This also keeps the box from being made twice.
    if (m_edit || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The painted text becomes the text box at the same place and size.
    unsetCursor();
    makeTextEdit(height());
    // A child added to a widget that is already shown stays hidden until show() is called.
    m_edit->show();
    m_edit->setFocus(Qt::MouseFocusReason);
}

void CommentBar::paintEvent(QPaintEvent*)
{
    // The text box covers the bar, so the text is not painted a second time beneath it.
    if (m_edit)
        return;
    QPainter painter(this);
    painter.setPen(Grey);
    painter.setFont(font());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(rect()), m_text, option);
}
