/*
 * Shared factories and painting for the settings pages: captions in two sizes, a one-pixel
 * separator, the grey button and a solid background fill. Each factory creates its widget with the
 * given parent, styles it and returns it.
 */
#include "SettingLooks.h"

#include "CustomButton.h"
#include "CustomFont.h"

#include <QLabel>
#include <QPainter>

namespace SettingLooks {

const char* const SeparatorStyle = "background-color:#E7E7E7;";
const char* const HiddenSeparatorStyle = "background-color: transparent;";

namespace {

// Every caption uses the same near-black style sheet colour; only the point size differs, 12 for
// heading() and 10 for smallCaption().
QLabel* caption(const QString& text, double pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel {color : rgb(0x01, 0x01, 0x01); }"));
    label->setFont(CustomFont(pointSize).font());
    return label;
}

} // namespace

QLabel* heading(const QString& text, QWidget* parent)
{
    return caption(text, 12.0, parent);
}

QLabel* smallCaption(const QString& text, QWidget* parent)
{
    return caption(text, 10.0, parent);
}

QWidget* separator(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedHeight(1);
    // A plain QWidget paints its style sheet's background only with this.
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(QString::fromLatin1(SeparatorStyle));
    return rule;
}

// Fixed at 113 by 36 pixels, with a darker background and border on hover.
CustomButton* greyButton(const QString& text, QWidget* parent)
{
    auto* button = new CustomButton(text, parent);
    button->setFixedSize(113, 36);
    button->setFont(CustomFont(10.0).font());
    button->setHandCursor(true);
    button->setStyleSheet(QStringLiteral(
        "QPushButton:enabled{color:#929292; background-color:#e9e9e9; border-radius:2px; border: "
        "1px solid #b4b4b4;}QPushButton:hover{color:#929292; background-color:#bababa; "
        "border-radius:2px; border: 1px solid #989898;}"));
    return button;
}

// Call only from the widget's paintEvent, since a QPainter on a widget works only during a paint
// event. It fills the whole rectangle, not just the exposed region.
void fillBackground(QWidget* widget, const QColor& colour)
{
    QPainter painter(widget);
    painter.fillRect(widget->rect(), colour);
}

} // namespace SettingLooks
