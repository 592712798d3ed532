/*
 * Builds the firewall question as a modal dialog: a title bar, a bold question, a grey
 * explanation, the "Don't show" box and the No and Yes buttons. Each button records the answer and
 * closes the dialog. Closing any other way leaves the dialog unanswered. The whole area is painted
 * white under the child widgets.
 */
#include "AllowFirewallWidget.h"

#include "CustomFont.h"
#include "CustomTitleBarWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// 394 is the dialog's 420 minus the body's left and right margins of 13 each, so the labels fill
// the row.
constexpr int TextWidth = 394;
constexpr int DialogWidth = 420;

// Red button, darker on hover; the lower border gives it a pressed-edge look. Focus outline is
// removed.
const char* const YesStyle =
    "QPushButton:enabled{color:#ffffff; background-color:#ff5d48; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#e33f2a;}"
    "QPushButton:hover{color:#ffffff; background-color:#cc2e1a; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#af2311;}"
    "QPushButton:focus{outline:none;}";
// Grey button in the same shape as YesStyle.
const char* const NoStyle =
    "QPushButton:enabled{color:#ffffff; background-color:#dbdbdb; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#cfcfcf;}"
    "QPushButton:hover{color:#ffffff; background-color:#afafaf; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#a6a6a6;}"
    "QPushButton:focus{outline:none;}";
const char* const CheckedPicture = ":resource/common/checkbox_on.png";
const char* const UncheckedPicture = ":resource/common/checkbox_off.png";

// Replaces the check box indicator with the two resource pictures and keeps the text black.
QString checkBoxStyle()
{
    return QStringLiteral("QCheckBox::indicator:checked{image: url(%1);}"
                          "QCheckBox::indicator:unchecked{image: url(%2);}"
                          "QCheckBox {color :#000000; }")
        .arg(QLatin1String(CheckedPicture), QLatin1String(UncheckedPicture));
}

// With a fixed width, word wrap breaks the text at 394 pixels rather than widening the dialog.
QLabel* makeLabel(const QString& text, const char* styleSheet, double pointSize, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(styleSheet));
    label->setFont(CustomFont(pointSize, false, false).font());
    label->setFixedWidth(TextWidth);
    return label;
}

} // namespace

AllowFirewallWidget::AllowFirewallWidget(QWidget* parent) : QDialog(parent)
{
    buildUi();
}

AllowFirewallWidget::~AllowFirewallWidget() = default;

void AllowFirewallWidget::buildUi()
{
    auto* outer = new QVBoxLayout;
    // No outer margin, so the custom title bar reaches the dialog's edges.
    outer->setMargin(0);
    outer->addWidget(new CustomTitleBarWidget(this), 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(13, 8, 13, 0);
    body->setSpacing(10);
    body->addWidget(
        makeLabel(tr("Allow Parcelora through Windows Firewall."), "color:#000000", 13.0, this));
    body->addWidget(makeLabel(tr("(This will boost your transferring speed when a p2p connection "
                                 "is available. You can still use Parcelora without allowing "
                                 "this.)"),
                              "color:#b1b1b1", 10.0, this));
    m_dontShow = new QCheckBox(tr("Don't show me this again"), this);
    m_dontShow->setStyleSheet(checkBoxStyle());
    m_dontShow->setFont(CustomFont(10.0, false, false).font());
    m_dontShow->setChecked(false);
    body->addWidget(m_dontShow);
    outer->addLayout(body);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(13, 15, 13, 15);
    buttons->setAlignment(Qt::AlignRight);
    buttons->setSpacing(15);
    // The slot comes as a SLOT() string because connect uses the string-based form here. Every
    // button is 130 by 40.
    const auto makeButton = [this](const QString& caption, const char* style, const char* slot) {
        auto* button = new QPushButton(caption, this);
        button->setFixedSize(130, 40);
        button->setFont(CustomFont(12.0, false, false).font());
        button->setStyleSheet(QString::fromLatin1(style));
        connect(button, SIGNAL(clicked()), this, slot);
        return button;
    };
    // No is added first, so with right alignment Yes ends up rightmost.
    buttons->addWidget(makeButton(tr("No"), NoStyle, SLOT(noPushed())));
    buttons->addWidget(makeButton(tr("Yes"), YesStyle, SLOT(yesPushed())));
    outer->addLayout(buttons);

    setLayout(outer);
    setModal(true);
    // CustomizeWindowHint drops the default title-bar hints; the CustomTitleBarWidget above stands
    // in for them.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setFixedWidth(DialogWidth);
    // Like every dialog of the program; neither button counts as pressed.
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+W")), this, SLOT(close()));
}

bool AllowFirewallWidget::isDontShowChecked() const
{
    // The null check covers a call before buildUi has created the box.
    return m_dontShow && m_dontShow->isChecked();
}

// Both slots set m_answered; only Yes sets m_allowChosen true.
void AllowFirewallWidget::yesPushed()
{
    m_allowChosen = true;
    m_answered = true;
    close();
}

void AllowFirewallWidget::noPushed()
{
    m_allowChosen = false;
    m_answered = true;
    close();
}

void AllowFirewallWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The dialog is filled opaque white first, then the base paint runs over it.
    painter.fillRect(rect(), QBrush(QColor(255, 255, 255, 255), Qt::SolidPattern));
    painter.end();
    QDialog::paintEvent(event);
}
