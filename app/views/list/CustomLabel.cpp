/*
 * Keeps the full text and displays it elided to the label's current width. The display is
 * recomputed whenever the text or the width changes.
 */
#include "CustomLabel.h"

#include <QFontMetrics>

CustomLabel::CustomLabel(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f)
{
    // Names shown here come from peers and the service.
    setTextFormat(Qt::PlainText);
}

CustomLabel::CustomLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f), m_fullText(text)
{
    // setText is not called here, so the text appears only once resizeEvent elides it.
    setTextFormat(Qt::PlainText);
}

CustomLabel::~CustomLabel() = default;

void CustomLabel::setFullText(const QString& text)
{
    m_fullText = text;
    updateElidedText();
}

void CustomLabel::updateElidedText()
{
    // A label with zero width shows nothing of the text.
    setText(QFontMetrics(font()).elidedText(m_fullText, Qt::ElideRight, width()));
}

void CustomLabel::resizeEvent(QResizeEvent*)
{
    updateElidedText();
}
