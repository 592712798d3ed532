/*
 * Draws the drop area that stands in for an empty send list: a grey field with a dashed, rounded
 * border and a centred two-line hint. A left click turns into addFilesPushed. The hint is rendered
 * once, in the constructor, from a throwaway text edit into a pixmap, so each paint only draws
 * that pixmap.
 */
#include "SendEmptyListView.h"

#include "CustomFont.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

SendEmptyListView::SendEmptyListView(QWidget* parent) : QWidget(parent)
{
    const QFont font = CustomFont(13.0).font();
    // The text edit lives only inside the constructor; grab() renders it off-screen into m_hint
    // before it goes out of scope.
    QTextEdit hint;
    hint.setStyleSheet(QStringLiteral("background-color: #ECECEC; border: 0px;"));
    hint.setFont(font);
    hint.setHtml(tr("<font color=\"#C6C6C6\">Click Here Or Drag & Drop<br>To Send Files</font>"));
    // Selecting everything makes the centring apply to every paragraph, and moving the cursor back
    // to the start drops the selection so none shows in the grab.
    hint.selectAll();
    hint.setAlignment(Qt::AlignCenter);
    hint.moveCursor(QTextCursor::Start);
    hint.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hint.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hint.setReadOnly(true);
    hint.setFocusPolicy(Qt::NoFocus);
    // The height comes from the plain text wrapped at 250 pixels, and the edit is then sized a
    // little wider and 10 pixels taller than that text.
    const QRect bounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, 250, 0), Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere,
        hint.toPlainText());
    hint.resize(260, bounds.height() + 10);
    m_hint = hint.grab();
}

SendEmptyListView::~SendEmptyListView() = default;

void SendEmptyListView::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void SendEmptyListView::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void SendEmptyListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit addFilesPushed();
    QWidget::mouseReleaseEvent(event);
}

void SendEmptyListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(236, 236, 236));
    QPen pen(QColor(207, 207, 207));
    pen.setWidth(2);
    pen.setStyle(Qt::CustomDashLine);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border is inset by 9 pixels on each side (width minus 19), so the 2-pixel dashed pen is
    // drawn inside the widget.
    painter.drawRoundedRect(QRect(9, 9, width() - 19, height() - 19), 2, 2, Qt::AbsoluteSize);
    // The pixmap's size is in device pixels, so dividing by its ratio gives the logical size used
    // for centring. For example, a 520×60 grab at ratio 2 centres as 260×30.
    const QSize hintSize = m_hint.size() / m_hint.devicePixelRatio();
    painter.drawPixmap((width() - hintSize.width()) / 2, (height() - hintSize.height()) / 2,
                       m_hint);
    painter.end();
    QWidget::paintEvent(event);
}
