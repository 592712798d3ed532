/*
 * Runs the Input Key dialog. A typed key first has the receive folder checked through
 * RecvFolderChecker, then goes to a new Receiver from ReceiveInvoker, which Receiver::connectUi
 * connects to this dialog. While the folder check runs, the field, button and error give way to a
 * checking text; while the receiver runs, they give way to the loading animation. beginTrans,
 * endTrans and an accepted link-sharing prompt close the dialog, and error brings the field back
 * with the message under it.
 */
#include "ReceiveWidget.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomLoadingLabel.h"
#include "LinkSharingTermsPrompt.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "RecvFolderChecker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

ReceiveWidget::ReceiveWidget(QWidget* parent) : QDialog(parent)
{
    // A window-wide shortcut, so Ctrl+W works whichever child has the focus.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+W"), QKeySequence::NativeText),
                                   this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &ReceiveWidget::recvSigClose);
    buildUi();
}

ReceiveWidget::~ReceiveWidget() = default;

void ReceiveWidget::buildUi()
{
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(15, 10, 15, 12);

    auto* title = new QLabel(tr("Input Key"));
    title->setStyleSheet(QStringLiteral("color:#000000;"));
    title->setFont(CustomFont(13.0, false, false).font());
    grid->addWidget(title, 0, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto* input = new QGridLayout;
    input->setSpacing(0);
    m_keyEdit = new QLineEdit;
    m_keyEdit->setObjectName(QStringLiteral("keyEdit"));
    m_keyEdit->setStyleSheet(QStringLiteral(
        "background-color:#f2f2f2; border-style: solid; border-width:2px; border-color: "
        "rgb(83,190,236); color: #53BEEC; border-right-width: 0px;"));
    m_keyEdit->setContentsMargins(0, 0, 0, 0);
    m_keyEdit->setTextMargins(10, 0, 10, 0);
    m_keyEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_keyEdit->setPlaceholderText(tr("Input Key"));
    m_keyEdit->setFont(CustomFont(10.0, false, false).font());
    m_keyEdit->setFixedHeight(40);
    connect(m_keyEdit, &QLineEdit::returnPressed, this, &ReceiveWidget::enterPushed);
    connect(m_keyEdit, &QLineEdit::textChanged, this, &ReceiveWidget::textChanged);
    input->addWidget(m_keyEdit, 0, 0, Qt::AlignVCenter);

    m_pushKeyButton = new CustomButton(this);
    m_pushKeyButton->setFixedSize(42, 40);
    m_pushKeyButton->setStyleSheet(QStringLiteral(
        "QPushButton:enabled{background-color:#4fbceb; border:0px; border-bottom-width:3px; "
        "border-bottom-style:solid; border-bottom-color:#1f8ebe;}QPushButton:hover{background-"
        "color:#269acc; border:0px; border-bottom-width:3px; border-bottom-style:solid; "
        "border-bottom-color:#0d74a1;}"));
    m_pushKeyButton->setIcon(QIcon(QStringLiteral(":/resource/common/push_key.png")));
    m_pushKeyButton->setHandCursor(true);
    connect(m_pushKeyButton, &QPushButton::clicked, this, &ReceiveWidget::enterPushed);
    input->addWidget(m_pushKeyButton, 0, 1, Qt::AlignVCenter);

    m_errorLabel = new QLabel;
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setStyleSheet(QStringLiteral("color:#ff5d48;"));
    m_errorLabel->setFont(CustomFont(10.0, false, false).font());
    // A long message (or a long translation) takes a second line rather than
    // losing its end at the dialog's edge.
    m_errorLabel->setWordWrap(true);
    // The error and the checking text share the cell under the field; setChecking shows one of
    // them and hides the other.
    input->addWidget(m_errorLabel, 1, 0, 1, 2, Qt::AlignBottom);
    // In the error's place while the receive folder's drive is slow to
    // answer.
    m_checkingLabel = new QLabel(tr("Checking The Receiving Folder..."));
    m_checkingLabel->setStyleSheet(QStringLiteral("color:#929292;"));
    m_checkingLabel->setFont(CustomFont(10.0, false, false).font());
    m_checkingLabel->setWordWrap(true);
    m_checkingLabel->hide();
    input->addWidget(m_checkingLabel, 1, 0, 1, 2, Qt::AlignBottom);
    grid->addLayout(input, 1, 0);

    auto* loadingBox = new QHBoxLayout;
    loadingBox->setContentsMargins(0, 40, 0, 0);
    m_loadingLabel =
        new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
    m_loadingLabel->hide();
    loadingBox->addWidget(m_loadingLabel);
    // The loading box spans both rows, and its 40 px top margin puts the animation below the
    // title. setBusy hides the field's widgets while it shows, so the two never show together.
    grid->addLayout(loadingBox, 0, 0, 2, 1);

    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setLayout(grid);
    setMinimumWidth(300);
    // Only the width can change, from 300 px up; the height stays 144.
    setFixedHeight(144);
    resize(300, 144);
    // The button comes first in the tab chain; a user opens the dialog to
    // type at once.
    m_keyEdit->setFocus();
}

void ReceiveWidget::setBusy(bool busy)
{
    // Busy hides the input row and the error and shows the animation; not busy does the reverse.
    // The checking text is left to setChecking.
    if (m_keyEdit)
        m_keyEdit->setVisible(!busy);
    if (m_pushKeyButton)
        m_pushKeyButton->setVisible(!busy);
    if (m_errorLabel)
        m_errorLabel->setVisible(!busy);
    if (m_loadingLabel)
        m_loadingLabel->setVisible(busy);
    // The hidden field lost the focus: the next key typed goes to it again.
    if (m_keyEdit && !busy)
        m_keyEdit->setFocus();
}

void ReceiveWidget::paintEvent(QPaintEvent* event)
{
    // A white ground, then a 1 px light grey line at y = 42 under the title row, painted before
    // the base dialog paints.
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    painter.drawRect(0, 0, width(), height());
    painter.setPen(QColor(231, 231, 231));
    painter.drawLine(0, 42, width(), 42);
    painter.end();
    QDialog::paintEvent(event);
}

void ReceiveWidget::enterPushed()
{
    if (!m_keyEdit)
        return;
    // An empty key does nothing. Otherwise the field is cleared at once, and the key lives on only
    // in the lambda's copy.
    const QString key = m_keyEdit->text();
    if (key.isEmpty())
        return;
    m_keyEdit->clear();
    setChecking(true);
    // The checker answers through two callbacks: one with whether the folder is ready, the other
    // with a refusal text that is empty when there is none. Only a ready folder starts the
    // receive.
    RecvFolderChecker::instance()->check(
        this,
        [this, key](bool ready) {
            if (ready)
                startReceive(key);
        },
        [this](const QString& refusal) {
            // The answer is in: whatever follows (a message, the folder
            // dialog, the receive) shows itself.
            setChecking(false);
            if (!refusal.isEmpty())
                error(refusal);
        });
}

void ReceiveWidget::setChecking(bool checking)
{
    setBusy(checking);
    if (m_checkingLabel)
        m_checkingLabel->setVisible(checking);
}

void ReceiveWidget::startReceive(const QString& key)
{
    // m_receiver is a QPointer, so slotLinkSharing sees null once this receiver has been
    // destroyed.
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(key);
    m_receiver = receiver;
    Receiver::connectUi(receiver, this);
    receiver->start();
    // The animation stays in the field's place until beginTrans, endTrans or error.
    setBusy(true);
}

void ReceiveWidget::error(const QString& text)
{
    // The message replaces any earlier one, and the field comes back for another try.
    if (m_errorLabel)
        m_errorLabel->setText(text);
    setBusy(false);
}

void ReceiveWidget::textChanged(const QString&)
{
    // Typing a new key clears the last error; the clear() in enterPushed also lands here.
    if (m_errorLabel)
        m_errorLabel->clear();
}

void ReceiveWidget::beginTrans()
{
    close();
}

void ReceiveWidget::endTrans()
{
    close();
}

void ReceiveWidget::recvSigClose()
{
    close();
}

void ReceiveWidget::slotLinkSharing(const QString& url)
{
    // Delivered while the receiver waits to start the link-sharing download:
    // it starts only once the partner's terms were accepted, now or before.
    QPointer<Receiver> receiver = m_receiver;
    QPointer<ReceiveWidget> self(this);
    const LinkSharingTermsPrompt::Result terms = LinkSharingTermsPrompt::ask(this, url);
    // The refusal reaches the receiver before this dialog is checked, so the receiver is told even
    // if the dialog was deleted during the prompt.
    if (!terms.accepted && receiver)
        receiver->refuseLinkSharing();
    // ask can return after this dialog is gone; from here on, members are touched only while it
    // exists.
    if (!self)
        return;
    // Keeps the latest terms text seen; an empty one leaves the earlier text in place.
    if (!terms.terms.isEmpty())
        m_termsText = terms.terms;
    // Accepted: the dialog closes. Refused: the prompt's error shows and the field returns.
    if (terms.accepted)
        close();
    else
        error(terms.error);
}
