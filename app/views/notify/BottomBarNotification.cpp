/*
 * Runs the bottom bar of a pushed-key card: the time left on the key, refreshed each minute, and a
 * Receive button that is hidden once the key has expired. A press, or a deferred call for a key
 * from one of the account's own devices, first asks RecvFolderChecker for a usable folder. It then
 * hands the record to the shared ReceiveStarter, which wires the receiver's signals back to the
 * bar's slots. m_receiving blocks a second start until the receive fails, while beginTrans or
 * endTrans removes the row, its stored notification and its toast. The card's loading overlay is
 * switched through the parent NotificationCoreItem.
 */
#include "BottomBarNotification.h"

#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "LinkSharingTermsPrompt.h"
#include "LogStream.h"
#include "MyDevListManager.h"
#include "NotificationCoreItem.h"
#include "Receiver.h"
#include "RecvFolderChecker.h"
#include "ToastManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <climits>

namespace {

// Sixty seconds, since the label never shows anything finer than minutes.
constexpr int ExpiryRefreshMsecs = 60000;

// One starter is shared by every bar and kept in a function-local static; it stays empty until
// setReceiveStarter installs one.
BottomBarNotification::ReceiveStarter& starterStore()
{
    static BottomBarNotification::ReceiveStarter starter;
    return starter;
}

// Clamps the 64-bit remaining time into int, so a far-off expiry does not wrap to a negative count
// and read as expired.
int remainingSeconds(const NotificationInfo& record)
{
    const qint64 seconds = record.keyInfo().remainSecs();
    return static_cast<int>(qBound<qint64>(INT_MIN, seconds, INT_MAX));
}

} // namespace

BottomBarNotification::BottomBarNotification(const NotificationInfo& info, QWidget* parent)
    : QWidget(parent), m_record(info)
{
    setFixedHeight(34);
    m_expiry = new QLabel(this);
    m_expiry->setObjectName(QStringLiteral("notificationExpiry"));
    m_expiry->setStyleSheet(QStringLiteral("color:#929292"));
    m_expiry->setContentsMargins(0, 0, 7, 8);
    m_expiry->setFont(CustomFont(10).font());
    m_expiry->setTextFormat(Qt::RichText);

    m_receive = new CustomButton(this);
    m_receive->setObjectName(QStringLiteral("notificationReceive"));
    m_receive->setTextPixmaps(tr("Receive"), CustomFont(12, true).font(), QColor("#4bb9ea"),
                              QColor("#2284af"), QColor("#2284af"), QColor("#2284af"),
                              Qt::AlignCenter, 0);
    m_receive->setHandCursor(true);
    connect(m_receive, SIGNAL(clicked()), this, SLOT(receivePushed()));

    auto* buttonBox = new QVBoxLayout;
    buttonBox->setContentsMargins(0, 0, 0, 0);
    buttonBox->addWidget(m_receive, 0, Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setAlignment(Qt::AlignRight);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    row->addWidget(m_expiry, 0, Qt::AlignBottom);
    row->addLayout(buttonBox);

    const int seconds = remainingSeconds(m_record);
    m_expiry->setText(expiryText(seconds));
    // An expired key gets neither the button, the automatic receive nor the refresh timer.
    if (seconds < 1) {
        m_receive->hide();
        return;
    }
    if (MyDevListManager::instance()->contains(m_record.peerDev()))
        QTimer::singleShot(0, this, SLOT(receivePushed()));
    connect(&m_expiryTimer, SIGNAL(timeout()), this, SLOT(expUpdate()));
    m_expiryTimer.start(ExpiryRefreshMsecs);
}

QString BottomBarNotification::expiryText(int seconds)
{
    // Zero or negative seconds read as expired.
    if (seconds <= 0)
        return tr("Expired");
    const int hours = seconds / 3600;
    // Up to 23 hours shows hours and minutes: 5400 seconds gives "Exp.1h 30m" and 86399 gives
    // "Exp.23h 59m".
    if (hours <= 23)
        return tr("Exp.%1h %2m").arg(hours).arg((seconds % 3600) / 60);
    int days = seconds / 86400;
    // Beyond that, whole days round up past half a day: 90000 seconds leaves 3600 over and stays 1
    // day, while 130000 leaves 43600 over and becomes 2.
    if (seconds % 86400 > 43200)
        ++days;
    return tr("Exp.%1Days").arg(days);
}

void BottomBarNotification::setReceiveStarter(ReceiveStarter starter)
{
    starterStore() = std::move(starter);
}

bool BottomBarNotification::isReceiveShown() const
{
    return !m_receive->isHidden();
}

QString BottomBarNotification::expiryLabelText() const
{
    return m_expiry->text();
}

void BottomBarNotification::receivePushed()
{
    // Drops a press while a receive is under way, such as a click after the automatic start.
    if (m_receiving)
        return;
    m_receiving = true;
    // Loading while the receive folder is looked at, too: its drive may be
    // slow to answer.
    setCoreLoading(true);
    // The bar is the check's context, so no answer arrives once the bar is gone; a cancelled
    // folder choice returns the bar to idle.
    RecvFolderChecker::instance()->check(this, [this](bool ready) {
        if (ready)
            startReceive();
        else
            endReceiving();
    });
}

void BottomBarNotification::startReceive()
{
    const ReceiveStarter& starter = starterStore();
    // Without an installed flow the key is only logged and the bar returns to idle.
    if (!starter) {
        LogStream(2) << "No receive flow to start the pushed key " + m_record.key();
        endReceiving();
        return;
    }
    // m_receiving stays set from here until the receiver reports a transfer or an error.
    starter(m_record, this);
}

void BottomBarNotification::endReceiving()
{
    m_receiving = false;
    setCoreLoading(false);
}

void BottomBarNotification::beginTrans()
{
    // Either beginTrans or endTrans removes the row; m_removed makes the second call a no-op.
    removeItem();
}

void BottomBarNotification::endTrans()
{
    removeItem();
}

void BottomBarNotification::error(const QString& text)
{
    // The notice runs its own event loop, during which the card may be deleted; the guard keeps
    // endReceiving off a destroyed bar.
    QPointer<BottomBarNotification> self(this);
    CustomPopUpWidget message(text, CustomPopUpWidget::Notice);
    message.exec();
    if (self)
        endReceiving();
}

void BottomBarNotification::slotLinkSharing(const QString& url)
{
    // Delivered while the receiver waits to start the link-sharing download.
    QPointer<Receiver> receiver = qobject_cast<Receiver*>(sender());
    // sender() is null, or not a Receiver, when the slot is called directly; both pointers are
    // guarded because the prompt runs an event loop.
    QPointer<BottomBarNotification> self(this);
    const LinkSharingTermsPrompt::Result terms = LinkSharingTermsPrompt::ask(this, url);
    // Accepted terms leave the receive running and the card still loading.
    if (terms.accepted)
        return;
    if (receiver)
        receiver->refuseLinkSharing();
    // Refused, the receive ends without a word of its own.
    if (self)
        error(terms.error);
}

void BottomBarNotification::expUpdate()
{
    const int seconds = remainingSeconds(m_record);
    // Expiry stops the refresh for good and hides the button, after the label gets its final
    // "Expired".
    if (seconds < 1)
        m_expiryTimer.stop();
    m_expiry->setText(expiryText(seconds));
    if (seconds < 1)
        m_receive->hide();
}

void BottomBarNotification::removeItem()
{
    if (m_removed)
        return;
    auto* core = qobject_cast<NotificationCoreItem*>(parentWidget());
    // Outside a card or a list row nothing is removed and m_removed stays false, so a later call
    // tries again.
    if (!core || !core->removeRow(m_record.id()))
        return;
    // The toast for the same key goes only once the row has.
    ToastManager::instance()->removeToast(m_record.key());
    m_removed = true;
}

void BottomBarNotification::setCoreLoading(bool on)
{
    if (auto* core = qobject_cast<NotificationCoreItem*>(parentWidget()))
        core->setLoading(on);
}

void BottomBarNotification::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills inside a one-pixel margin and draws a single line along the top as the divider from
    // the area above.
    painter.fillRect(QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2)), QColor("#fbfbfb"));
    painter.setPen(QColor(222, 222, 222));
    painter.drawLine(0, 0, width() - 1, 0);
}
