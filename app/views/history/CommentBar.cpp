/*
 * Shows a history comment read-only in a borderless grey text box that uses the list's scroll bar
 * style. Its height comes from the text measured at a width of 200 pixels.
 */
#include "CommentBar.h"

#include "CustomFont.h"
#include "CustomList.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

CommentBar::CommentBar(const QString& text, QWidget* parent)
    : QWidget(parent), m_text(text), m_edit(new QPlainTextEdit(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);

    const QFont font = CustomFont(10).font();
    // Plain text: the comment comes from a peer.
    m_edit->setPlainText(text);
    m_edit->setReadOnly(true);
    m_edit->setContentsMargins(0, 0, 0, 0);
    m_edit->document()->setDocumentMargin(0);
    m_edit->setFont(font);
    m_edit->setStyleSheet(QStringLiteral("border:0px; color: #929292;"));
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->verticalScrollBar()->setStyleSheet(CustomList::scrollBarStyle());
    // Wrapping anywhere also splits long words, so a link without spaces counts as several lines.
    // Three lines of 15 pixels give 45 + 15 = 60; anything taller than 85 pixels is capped at 100
    // and scrolls.
    const QRect bounds = QFontMetrics(font).boundingRect(
        QRect(0, 0, 200, 0), Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    m_edit->setFixedHeight(qMin(bounds.height() + 15, 100));
}
