/*
 * Shows the waiting state of a send by key: a loading picture until the sender delivers a key,
 * then the spaced key, a QR code of the link and a countdown. The constructor starts the sender
 * through the installed SendStarter, with this dialog as the target of its signals. Cancel, Escape
 * and closing all go through tryCancel, which asks a modal question and calls the sender's
 * userCancel slot. The flags m_closing (transfer began or ended), m_done (canceled or failed) and
 * m_sharing decide when closing may skip the question and which sender errors stay silent. The
 * dialog deletes itself on close, so each modal wait is followed by a QPointer check.
 */
#include "WaitRecverWidget.h"

#include "AppDelays.h"
#include "CustomButton.h"
#include "CustomClipBoardLabel.h"
#include "CustomFont.h"
#include "CustomLoadingLabel.h"
#include "CustomPopUpWidget.h"
#include "MainWindowLink.h"
#include "QrCodePainter.h"
#include "SendStarter.h"
#include "SingleAppInstance.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// This is the mode passed to the starter; it matches SendFileWidget::SendByKey.
constexpr int kSendByKey = 0;

} // namespace

// The opener is shared by all instances and stays empty until setShareLinkOpener is called; while
// it is empty, Share Link does nothing.
WaitRecverWidget::ShareLinkOpener WaitRecverWidget::s_shareLinkOpener;

WaitRecverWidget::WaitRecverWidget(const TransFileStateList& files, QWidget* parent)
    : QDialog(parent), m_files(files), m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(300, 268);
    buildUi();
    connect(m_timer, SIGNAL(timeout()), this, SLOT(timeoutRemain()));

    // Without a starter, m_sender stays empty; tryCancel then lets the dialog close without a
    // question.
    if (SendStarter* starter = SendStarter::current())
        m_sender = starter->start(m_files, kSendByKey, QString(), QString(), this);
}

WaitRecverWidget* WaitRecverWidget::openForSend(const TransFileStateList& files)
{
    // The dialog is parented to the main window and shown without a modal loop, so openForSend
    // returns at once.
    auto* dialog = new WaitRecverWidget(files, MainWindowLink::mainWindow());
    dialog->show();
    return dialog;
}

void WaitRecverWidget::setShareLinkOpener(ShareLinkOpener opener)
{
    s_shareLinkOpener = std::move(opener);
}

WaitRecverWidget::~WaitRecverWidget()
{
    // The sender stays: a transfer that has begun goes on without the dialog.
    closeCancelQuestion();
}

void WaitRecverWidget::buildUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* title = new QLabel(tr("Waiting For Receiver"), this);
    title->setFont(CustomFont(13.0).font());
    title->setFixedHeight(42);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 20, 10, 0);
    grid->setSpacing(0);

    auto* keyRow = new QHBoxLayout;
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->setSpacing(22);
    keyRow->setAlignment(Qt::AlignCenter);
    // The key label stays hidden until recvKey gives it a key; the loading picture fills its place
    // until then.
    m_keyLabel = new CustomClipBoardLabel(this);
    m_keyLabel->setContentsMargins(0, 0, 0, 0);
    m_keyLabel->setFont(CustomFont(SingleAppInstance::defaultFont(), 35.0).font());
    m_keyLabel->setStyleSheet(QStringLiteral("color:#ff5d48"));
    m_keyLabel->setToolTipText(tr("The Key Has Been Copied To Clipboard!"));
    m_keyLabel->setFixedHeight(100);
    m_keyLabel->hide();
    connect(m_keyLabel, SIGNAL(clickClipBoard()), this, SLOT(clickClipBoard()));
    m_qrLabel = new QLabel(this);
    m_qrLabel->setFixedSize(QrSide, QrSide);
    keyRow->addWidget(m_keyLabel);
    keyRow->addWidget(m_qrLabel);
    grid->addLayout(keyRow, 0, 0, Qt::AlignCenter);

    m_countdownLabel = new QLabel(this);
    m_countdownLabel->setTextFormat(Qt::RichText);
    m_countdownLabel->setMargin(0);
    m_countdownLabel->setFont(CustomFont(10.8).font());
    m_countdownLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Wider than the dialog in some fonts: wrapped rather than cut.
    m_countdownLabel->setWordWrap(true);
    // Before any key, the full time is shown: TotalSeconds split into minutes and seconds.
    m_countdownLabel->setText(countdownText(TotalSeconds / 60, TotalSeconds % 60));
    m_countdownLabel->hide();
    grid->addWidget(m_countdownLabel, 1, 0);

    m_loadingLabel =
        new CustomLoadingLabel(QStringLiteral(":/resource/common/loading_03.gif"), this);
    m_loadingLabel->setStyleSheet(QStringLiteral("background-color:#FFFFFF;"));
    // The loading picture spans both rows, over the key and the countdown, until recvKey hides it.
    grid->addWidget(m_loadingLabel, 0, 0, 2, 1, Qt::AlignCenter);

    outer->addLayout(grid, 1);

    // The strip under the lower line: the label lies over the picture's left part.
    m_shareButton = new CustomButton(QStringLiteral(":resource/common/sharelink_normal.png"),
                                     QStringLiteral(":resource/common/sharelink_focus.png"), this);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setFocusPolicy(Qt::NoFocus);
    const QColor grey(QStringLiteral("#999999"));
    m_shareButton->setTextPixmaps(tr("Share Link"), CustomFont(10.0).font(), grey, grey, grey, grey,
                                  Qt::AlignRight, -280);
    connect(m_shareButton, &CustomButton::clicked, this, &WaitRecverWidget::sharePushed);
    outer->addWidget(m_shareButton, 64);
}

// The space goes in at half the length, for example "123456" becomes "123 456", and "12345"
// becomes "12 345".
QString WaitRecverWidget::spacedKey(const QString& key)
{
    QString spaced = key;
    return spaced.insert(key.size() / 2, QLatin1Char(' '));
}

// Both fields are padded to two digits, so 5 minutes and 7 seconds read "05:07".
QString WaitRecverWidget::countdownText(int minutes, int seconds)
{
    const QString time = QStringLiteral("%1:%2")
                             .arg(minutes, 2, 10, QLatin1Char('0'))
                             .arg(seconds, 2, 10, QLatin1Char('0'));
    return tr("<font color=#000000>Please Let The Receiver Know The 6-Digit Key.<br></font>"
              "<font color=#929292>After (</font><font color=#FF5D48>%1</font>"
              "<font color=#929292>) The 6-Digit Key Will Expire.</font>")
        .arg(time);
}

// A renewed key arrives through the same slot and restarts the countdown.
void WaitRecverWidget::recvKey(const QString& key, const QString& link)
{
    m_key = key;
    if (m_keyLabel) {
        m_keyLabel->setText(spacedKey(key));
        m_keyLabel->show();
    }
    m_loadingLabel->hide();
    m_countdownLabel->show();
    // An empty link leaves the QR label as it was.
    if (!link.isEmpty())
        showQrCode(link);
    startCountdown();
}

void WaitRecverWidget::showQrCode(const QString& link)
{
    const QImage code = QrCodePainter::paint(link, m_qrLabel->width());
    m_qrLabel->setPixmap(QPixmap::fromImage(code));
}

void WaitRecverWidget::startCountdown()
{
    // A renewed key starts its own ten minutes; one timer serves every key.
    m_remainingSeconds = TotalSeconds;
    m_countdownLabel->setText(countdownText(TotalSeconds / 60, TotalSeconds % 60));
    m_timer->start(AppDelays::scaledMsecs(AppDelays::KeyCountdownTick));
}

void WaitRecverWidget::timeoutRemain()
{
    // Stops at zero rather than going negative: from 1 second it shows "00:00" and the timer
    // stops.
    if (m_remainingSeconds > 0)
        --m_remainingSeconds;
    m_countdownLabel->setText(countdownText(m_remainingSeconds / 60, m_remainingSeconds % 60));
    if (m_remainingSeconds == 0)
        m_timer->stop();
}

void WaitRecverWidget::beginTrans()
{
    // m_closing is set before close() so that closeEvent does not ask to cancel a transfer that
    // has begun.
    m_closing = true;
    closeCancelQuestion();
    close();
}

void WaitRecverWidget::endTrans()
{
    // An end after the transfer began, or after an end already handled, closes silently.
    if (m_closing)
        return;
    QPointer<WaitRecverWidget> self(this);
    CustomPopUpWidget message(tr("unknown Error"), CustomPopUpWidget::Notice);
    message.exec();
    if (!self)
        return;
    m_closing = true;
    close();
}

void WaitRecverWidget::error(const QString& text)
{
    // After a cancel or the switch to a share link the sender's "Canceled"
    // and the like are expected.
    if (m_done || m_sharing)
        return;
    QPointer<WaitRecverWidget> self(this);
    {
        CustomPopUpWidget message(text, CustomPopUpWidget::Notice);
        message.exec();
    }
    if (!self)
        return;
    closeCancelQuestion();
    // m_done lets closeEvent through without asking.
    m_done = true;
    close();
}

void WaitRecverWidget::clickClipBoard()
{
    QString text = m_keyLabel->text();
    // The clipboard gets the key without the space that spacedKey added.
    text.remove(QLatin1Char(' '));
    QGuiApplication::clipboard()->setText(text);
}

bool WaitRecverWidget::askToCancel()
{
    closeCancelQuestion();
    QPointer<WaitRecverWidget> self(this);
    // The popup lives on the heap and is kept in m_cancelPopup, so beginTrans, error or the
    // destructor can close it while exec() is still running; guard tells whether it survived.
    auto* popup = new CustomPopUpWidget(tr("Do You Want To Stop The File Transfer?"),
                                        CustomPopUpWidget::Question);
    m_cancelPopup = popup;
    QPointer<CustomPopUpWidget> guard(popup);
    popup->exec();
    // The sender's signals may have closed the question, or this dialog.
    if (!guard)
        return false;
    const bool accepted = guard->isAccepted();
    delete guard.data();
    if (self)
        m_cancelPopup.clear();
    return accepted;
}

void WaitRecverWidget::closeCancelQuestion()
{
    if (m_cancelPopup) {
        m_cancelPopup->close();
        // deleteLater rather than delete, because the popup's exec() may still be on the stack.
        m_cancelPopup->deleteLater();
        m_cancelPopup.clear();
    }
}

bool WaitRecverWidget::tryCancel(bool force)
{
    // tryCancel returns true when the dialog may close.
    if (m_done)
        return true;
    // Without a sender there is nothing to stop, and the dialog must still
    // be able to close.
    if (!m_sender) {
        m_done = true;
        return true;
    }
    if (!force) {
        QPointer<WaitRecverWidget> self(this);
        const bool yes = askToCancel();
        // The dialog or the sender may be gone once the question returns; either way nothing is
        // canceled.
        if (!self || !yes || !m_sender)
            return false;
        // The receiver may have joined while the question was open.
        if (m_closing || m_done)
            return m_done;
    }
    // A forced cancel always marks the send as canceled by the user.
    if (!QMetaObject::invokeMethod(m_sender.data(), "userCancel", Qt::DirectConnection,
                                   Q_ARG(bool, true)))
        return false;
    m_done = true;
    return true;
}

void WaitRecverWidget::cancelPushed()
{
    QPointer<WaitRecverWidget> self(this);
    if (tryCancel(false) && self)
        close();
}

void WaitRecverWidget::sharePushed()
{
    if (!s_shareLinkOpener)
        return;
    // m_sharing is set first, so the sender's errors during the forced cancel stay silent.
    m_sharing = true;
    // The share-link dialog takes this one's place, which goes without a question.
    s_shareLinkOpener(m_files, mapToGlobal(QPoint(0, 0)));
    QPointer<WaitRecverWidget> self(this);
    if (tryCancel(true) && self)
        close();
}

void WaitRecverWidget::closeEvent(QCloseEvent* event)
{
    // The question is asked only while neither flag is set; if the dialog was deleted, or the user
    // declined, the close is ignored.
    if (!m_closing && !m_done) {
        QPointer<WaitRecverWidget> self(this);
        const bool canceled = tryCancel(false);
        if (!self) {
            event->ignore();
            return;
        }
        if (!canceled && !m_done && !m_closing) {
            event->ignore();
            return;
        }
    }
    QDialog::closeEvent(event);
}

void WaitRecverWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        // Escape acts like a cancel: it asks first and closes only when the cancel goes through.
        cancelPushed();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WaitRecverWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255));
    painter.setPen(QColor(231, 231, 231));
    // The lines fall under the title and above the share strip, 49 pixels from the bottom.
    painter.drawLine(0, 40, width(), 40);
    painter.drawLine(0, height() - 49, width(), height() - 49);
    painter.end();
    QDialog::paintEvent(event);
}
