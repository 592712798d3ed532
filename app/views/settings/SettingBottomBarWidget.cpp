/*
 * Builds the settings dialog's right-aligned row of three fixed-size buttons and keeps a pointer
 * to Apply so the dialog can enable or disable it later. Clicks are wired by slot name to the
 * parent, so they reach the dialog only when a parent is given and has those slots.
 */
#include "SettingBottomBarWidget.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "SettingLooks.h"

#include <QHBoxLayout>

namespace {

// All three buttons get this style. DisabledStyle is added only to Apply, the only button that
// starts disabled, so it looks faded until enabled.
const char* const ButtonStyle =
    "QPushButton:enabled{color:#ffffff; background-color:#b6b6b6; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; "
    "border-bottom-color:#9f9f9f;}QPushButton:hover{color:#ffffff; background-color:#929292; "
    "border-radius:2px; border-bottom-width:3px; border-bottom-style:solid; "
    "border-bottom-color:#7f7f7f;}";
const char* const DisabledStyle =
    "QPushButton:disabled{color:#ffffff; background-color:#ededed; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#e6e6e6;}";

} // namespace

SettingBottomBarWidget::SettingBottomBarWidget(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->setContentsMargins(0, 0, 15, 0);
    row->setSpacing(11);

    // Table order is the left-to-right order of the buttons in the bar.
    const struct
    {
        QString caption;
        const char* name;
        const char* slot;
    } buttons[] = {
        {tr("OK"), "ok", SLOT(okPushed())},
        {tr("Cancel"), "cancel", SLOT(cancelPushed())},
        {tr("Apply"), "apply", SLOT(applyPushed())},
    };
    for (const auto& entry : buttons) {
        auto* button = new CustomButton(entry.caption, this);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setFixedSize(110, 40);
        button->setFont(CustomFont(12.0).font());
        button->setHandCursor(true);
        // Return never presses a button of this bar, even the focused one.
        button->setAutoDefault(false);
        // Apply is found by its exact table name. The table must contain "apply", because
        // m_applyButton is dereferenced right after the loop.
        const bool apply = qstrcmp(entry.name, "apply") == 0;
        button->setStyleSheet(QString::fromLatin1(ButtonStyle) +
                              (apply ? QString::fromLatin1(DisabledStyle) : QString()));
        // Without a parent the buttons are built but do nothing. With a parent that lacks the
        // slot, connect only warns at run time.
        if (parent)
            connect(button, SIGNAL(clicked()), parent, entry.slot);
        row->addWidget(button);
        if (apply)
            m_applyButton = button;
    }
    m_applyButton->setEnabled(false);
    setFixedHeight(58);
}

SettingBottomBarWidget::~SettingBottomBarWidget() = default;

void SettingBottomBarWidget::setApplyEnabled(bool enabled)
{
    if (m_applyButton)
        m_applyButton->setEnabled(enabled);
}

// Returns false both when there is no Apply button and when the button is disabled.
bool SettingBottomBarWidget::isApplyEnabled() const
{
    return m_applyButton && m_applyButton->isEnabled();
}

void SettingBottomBarWidget::paintEvent(QPaintEvent* event)
{
    SettingLooks::fillBackground(this, Qt::white);
    QWidget::paintEvent(event);
}
