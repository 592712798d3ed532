/*
 * Builds the page bar as three grid rows, one per page. Each row holds a plain button and a
 * selected-look button for that page in the same cell, and both send the same click to the dialog.
 * Each pair is handed to m_toggles, with the profile pair flagged true and the other two false.
 * Which button of a pair is shown is left to that member. The bar's width is fixed at 143 pixels.
 */
#include "SettingLeftBarWidget.h"

#include "CustomFont.h"
#include "SettingLooks.h"

#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

SettingLeftBarWidget::SettingLeftBarWidget(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 15);
    auto* grid = new QGridLayout;
    grid->setAlignment(Qt::AlignTop);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    outer->addLayout(grid);

    // "&&" shows one ampersand, because a single '&' in button text marks a shortcut letter.
    m_personalButton = makeButton(tr("Profile && Account"), false, "personal");
    m_personalSelectedButton = makeButton(tr("Profile && Account"), true, "personalSelected");
    m_settingsButton = makeButton(tr("Preference"), false, "settings");
    m_settingsSelectedButton = makeButton(tr("Preference"), true, "settingsSelected");
    m_aboutButton = makeButton(tr("Information"), false, "about");
    m_aboutSelectedButton = makeButton(tr("Information"), true, "aboutSelected");
    // The two buttons of a pair share one cell, so they take the same place in the bar.
    grid->addWidget(m_personalButton, 0, 0);
    grid->addWidget(m_personalSelectedButton, 0, 0);
    grid->addWidget(m_settingsButton, 1, 0);
    grid->addWidget(m_settingsSelectedButton, 1, 0);
    grid->addWidget(m_aboutButton, 2, 0);
    grid->addWidget(m_aboutSelectedButton, 2, 0);

    // Without a parent no click is connected; with one, both buttons of a pair call the same page
    // slot.
    if (parent) {
        for (QPushButton* button : {m_personalButton, m_personalSelectedButton})
            connect(button, SIGNAL(clicked()), parent, SLOT(personalPushed()));
        for (QPushButton* button : {m_settingsButton, m_settingsSelectedButton})
            connect(button, SIGNAL(clicked()), parent, SLOT(settingsPushed()));
        for (QPushButton* button : {m_aboutButton, m_aboutSelectedButton})
            connect(button, SIGNAL(clicked()), parent, SLOT(aboutPushed()));
    }

    // Only the profile pair gets true.
    m_toggles.addButton(m_personalButton, m_personalSelectedButton, true);
    m_toggles.addButton(m_settingsButton, m_settingsSelectedButton, false);
    m_toggles.addButton(m_aboutButton, m_aboutSelectedButton, false);

    setFixedWidth(143);
}

SettingLeftBarWidget::~SettingLeftBarWidget() = default;

QPushButton* SettingLeftBarWidget::makeButton(const QString& caption, bool selected,
                                              const char* name)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(37);
    // Return on a page would otherwise press the dialog's first page button.
    button->setAutoDefault(false);
    button->setFont(CustomFont(10.0).font());
    // Both looks use the same left padding and no focus outline, so swapping the pair keeps the
    // text in place. Selected is white with coloured text, plain is transparent with grey text.
    button->setStyleSheet(
        selected ? QStringLiteral("QPushButton {background-color: #FFFFFF; color: #ff5d48; border: "
                                  "0px; text-align:left; padding-left:15px;} "
                                  "QPushButton:focus{outline:none;}")
                 : QStringLiteral("QPushButton {background-color: rgba(0,0,0,0); color: #b1b1b1; "
                                  "border: 0px; text-align:left; padding-left:15px;} "
                                  "QPushButton:focus{outline:none;}"));
    return button;
}

void SettingLeftBarWidget::paintEvent(QPaintEvent* event)
{
    // The plain buttons are transparent, so this grey shows through them, while the selected ones
    // paint their own white.
    SettingLooks::fillBackground(this, QColor(236, 236, 236));
    QWidget::paintEvent(event);
}
