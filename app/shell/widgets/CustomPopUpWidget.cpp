/*
 * Builds the whole dialog in the constructor: the title strip, the plain-text message and one or
 * two buttons, each wired by makeButton to a slot that records the answer in m_accepted and
 * closes. Enter, Return and Escape end it the same way from the keyboard. exec() either runs the
 * modal loop or hands the dialog to the installed MessagePresenter, and paintEvent lays a white
 * fill under whatever the base class draws.
 */
#include "CustomPopUpWidget.h"

#include "CustomFont.h"
#include "CustomTitleBarWidget.h"
#include "MessagePresenter.h"
#include "SharePopoverLink.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 300;

// The Yes and No styles drop the focus outline; the Close style has no focus rule.
const char* const kYesStyle =
    "QPushButton:enabled{color:#ffffff; background-color:#dbdbdb; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#cfcfcf;}"
    "QPushButton:hover{color:#ffffff; background-color:#afafaf; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#a6a6a6;}"
    "QPushButton:focus{outline:none;}";
const char* const kNoStyle =
    "QPushButton:enabled{color:#ffffff; background-color:#ff5d48; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#e33f2a;}"
    "QPushButton:hover{color:#ffffff; background-color:#cc2e1a; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#af2311;}"
    "QPushButton:focus{outline:none;}";
const char* const kCloseStyle =
    "QPushButton:enabled{color:#ffffff; background-color:#b6b6b6; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#9f9f9f;}"
    "QPushButton:hover{color:#ffffff; background-color:#929292; border-radius:2px; "
    "border-bottom-width:3px; border-bottom-style:solid; border-bottom-color:#7f7f7f;}";

} // namespace

CustomPopUpWidget::CustomPopUpWidget(const QString& text, int type)
    : QDialog(SharePopoverLink::messageParent()), m_text(text), m_type(type)
{
    buildUi();
}

CustomPopUpWidget::~CustomPopUpWidget() = default;

void CustomPopUpWidget::buildUi()
{
    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);

    outer->addWidget(new CustomTitleBarWidget(this), 0, Qt::AlignTop);

    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("messageLabel"));
    label->setContentsMargins(10, 5, 10, 5);
    label->setWordWrap(true);
    // Messages can carry names that came from a peer or the service.
    label->setTextFormat(Qt::PlainText);
    label->setText(m_text);
    label->setFont(CustomFont(13.0, false, false).font());
    // The label and the dialog share kWidth, so the message wraps at the dialog's width.
    label->setFixedWidth(kWidth);
    outer->addWidget(label, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(13, 20, 13, 20);
    outer->addLayout(buttons, 0);

    // Only type 0 is a question; any other value, Notice or not, gets the single Close button.
    if (m_type == Question) {
        buttons->addWidget(makeButton(tr("Yes"), kYesStyle, SLOT(yesPushed())), 0, Qt::AlignLeft);
        buttons->addWidget(makeButton(tr("No"), kNoStyle, SLOT(noPushed())), 0, Qt::AlignRight);
    } else {
        buttons->addWidget(makeButton(tr("Close"), kCloseStyle, SLOT(closePushed())), 0,
                           Qt::AlignRight);
    }

    setLayout(outer);
    setModal(true);
    // No title or system buttons are requested, so the title strip is the only handle for moving
    // the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setFixedWidth(kWidth);
}

QPushButton* CustomPopUpWidget::makeButton(const QString& caption, const QString& styleSheet,
                                           const char* slot)
{
    auto* button = new QPushButton(caption, this);
    button->setFixedSize(130, 40);
    button->setFont(CustomFont(12.0, false, false).font());
    button->setStyleSheet(styleSheet);
    // The slot is a SLOT() name, so it is matched at run time; a misspelled one fails only with a
    // warning when connecting.
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

int CustomPopUpWidget::exec()
{
    if (MessagePresenter* presenter = MessagePresenter::current()) {
        presenter->present(*this);
        // The answer is read from isAccepted(), not from this result code: no path here calls
        // accept().
        return result();
    }
    return QDialog::exec();
}

void CustomPopUpWidget::yesPushed()
{
    m_accepted = true;
    close();
}

void CustomPopUpWidget::noPushed()
{
    m_accepted = false;
    close();
}

void CustomPopUpWidget::closePushed()
{
    // Closing a notice counts as accepted, the same as Yes.
    m_accepted = true;
    close();
}

void CustomPopUpWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter answers a question Yes and acknowledges a notice.
        m_accepted = true;
        close();
        break;
    case Qt::Key_Escape:
        // A question counts as answered "No", a notice as acknowledged.
        m_accepted = m_type != Question;
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void CustomPopUpWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QBrush(QColor(255, 255, 255, 255), Qt::SolidPattern));
    // The painter is ended before the base class paints, so only one painter is open on the widget
    // at a time.
    painter.end();
    QDialog::paintEvent(event);
}
