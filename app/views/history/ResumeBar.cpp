/*
 * Lets an unfinished transfer be run again from its history card. The constructor shows the key's
 * remaining time and a button, and refreshes them on a timer until the key expires. A click goes
 * to resend() for sends or resume() for receives. Each path checks its preconditions, possibly
 * asks the user something, and then starts a Sender or a Receiver. From then on, beginTrans,
 * endTrans and error are called back. Throughout, m_busy blocks repeat clicks, and the nearest
 * LoadHistoryCoreItem shows loading.
 */
#include "ResumeBar.h"

#include "AppDelays.h"
#include "BottomBarNotification.h"
#include "CustomButton.h"
#include "CustomFont.h"
#include "CustomPopUpWidget.h"
#include "HistoryClock.h"
#include "HistoryDao.h"
#include "LoadHistoryCoreItem.h"
#include "LoadHistoryItem.h"
#include "MyDevListManager.h"
#include "PathProbe.h"
#include "PushCommentWidget.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"
#include "RecptKeyListener.h"
#include "RecvFolderChecker.h"
#include "SendInvoker.h"
#include "Sender.h"
#include "SharePopoverLink.h"
#include "SlaveStateProvider.h"
#include "TextColour.h"
#include "TransTaskType.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

// The search starts at the parent, so the widget itself never matches. It returns null when no
// ancestor is of type T.
template <typename T> T* ancestor(QWidget* widget)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* found = qobject_cast<T*>(w))
            return found;
    }
    return nullptr;
}

struct ButtonLook
{
    // The text is only marked for translation under the "ResumeBar" context; the constructor
    // translates it with tr().
    const char* text;
    QColor normal;
    QColor hover;
};

ButtonLook lookOf(int type)
{
    switch (type) {
    case TransTaskType::SendUpload:
        return {QT_TRANSLATE_NOOP("ResumeBar", "Reupload"), QColor(255, 128, 72),
                QColor(201, 82, 30)};
    case TransTaskType::SendHybrid:
        return {QT_TRANSLATE_NOOP("ResumeBar", "Resend"), QColor(255, 93, 72), QColor(193, 46, 27)};
    default:
        return {QT_TRANSLATE_NOOP("ResumeBar", "Resume"), QColor(75, 185, 234),
                QColor(34, 132, 175)};
    }
}

} // namespace

ResumeBar::ResumeBar(const HistoryInfo& info, QWidget* parent)
    : QWidget(parent), m_info(info), m_expireTime(info.send24Info().expireTime()),
      m_comment(info.comment())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_expiryLabel = new QLabel(this);
    m_expiryLabel->setContentsMargins(0, 0, 7, 8);
    setTextColour(m_expiryLabel, QColor(0x92, 0x92, 0x92));
    m_expiryLabel->setFont(CustomFont(10).font());
    m_expiryLabel->setTextFormat(Qt::RichText);
    m_expiryLabel->setText(expiryText(remainSecs()));
    layout->addWidget(m_expiryLabel, 0, Qt::AlignBottom);

    const ButtonLook look = lookOf(info.type());
    m_button = new CustomButton(this);
    m_button->setObjectName(QStringLiteral("resumeButton"));
    m_button->setTextPixmaps(tr(look.text), CustomFont(12, true).font(), look.normal, look.hover,
                             Qt::AlignCenter, 0);
    m_button->setHandCursor(true);
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, SIGNAL(clicked()), this, SLOT(resumePushed()));
    layout->addLayout(m_button->wrapInHBoxLayout(Qt::AlignVCenter));

    if (waitsForOffer())
        m_expiryLabel->hide();
    // An expired key hides the button. An entry waiting for a new offer hides both the button and
    // the expiry label.
    if (remainSecs() <= 0 || waitsForOffer())
        m_button->hide();
    // Expired entries get neither the timer nor the resume listener, so nothing here brings them
    // back.
    if (remainSecs() <= 0)
        return;
    connect(RecptKeyListener::instance(),
            SIGNAL(sendSigResume(const QString&, const QString&, const QString&, const QDateTime&)),
            this,
            SLOT(recvSigResume(const QString&, const QString&, const QString&, const QDateTime&)));
    connect(&m_timer, SIGNAL(timeout()), this, SLOT(expUpdate()));
    m_timer.start(AppDelays::scaledMsecs(AppDelays::KeyValidityRefresh));
}

QString ResumeBar::expiryText(int seconds)
{
    return BottomBarNotification::expiryText(seconds);
}

int ResumeBar::remainSecs() const
{
    // The result is negative once the expiry time has passed.
    return static_cast<int>(HistoryClock::now().secsTo(m_expireTime));
}

// A hybrid receive the other party cancelled waits until the sender offers
// the key again.
bool ResumeBar::waitsForOffer() const
{
    // Only recvSigResume shows the hidden widgets again.
    return m_info.type() == TransTaskType::RecvHybrid && !m_info.send24Info().isRefreshed() &&
           m_info.result() == 2;
}

void ResumeBar::expUpdate()
{
    // The last refresh shows the expired text, stops the timer and hides the button for good.
    if (remainSecs() < 1) {
        m_timer.stop();
        m_expiryLabel->setText(expiryText(0));
        m_button->hide();
        return;
    }
    m_expiryLabel->setText(expiryText(remainSecs()));
}

void ResumeBar::resumePushed()
{
    if (m_busy)
        return;
    // m_busy stays set until giveUp or error clears it. Types that are neither sends nor receives
    // clear it at once.
    m_busy = true;
    const int type = m_info.type();
    if (type == TransTaskType::SendUpload || type == TransTaskType::SendHybrid)
        resend();
    else if (type == TransTaskType::RecvUpload || type == TransTaskType::RecvHybrid)
        resume();
    else
        m_busy = false;
}

void ResumeBar::giveUp(const QString& why)
{
    // The message is shown by a modal popup whose event loop may delete this bar, so nothing is
    // touched afterwards unless it still exists.
    QPointer<ResumeBar> self(this);
    if (!why.isEmpty())
        showMessage(why);
    if (!self)
        return;
    m_busy = false;
    setLoading(false);
}

void ResumeBar::resend()
{
    const TransFileStateList files = HistoryDao::instance()->fileList(m_info.id());
    if (files.count() == 0) {
        giveUp(tr("No File Information To Resend"));
        return;
    }
    // The files are looked at aside: their drive may not answer.
    setLoading(true);
    // The check captures its own copy of the file list and none of the bar's state. Its answer
    // comes back in the callback on this bar.
    PathProbe::ask(
        [files] {
            for (int i = 0; i < files.count(); ++i) {
                const QFileInfo file(files.at(i).filePath());
                // Every file must still be a regular file with exactly its recorded size, or the
                // whole resend is refused.
                if (!file.isFile() || file.size() != files.at(i).fileSize())
                    return false;
            }
            return true;
        },
        this,
        [this, files](bool unchanged) {
            if (unchanged)
                resendFiles(files);
            else
                giveUp(
                    tr("The Action Can't Be Completed Because The Files Are Deleted Or Changed."));
        });
}

void ResumeBar::resendFiles(const TransFileStateList& files)
{
    const QString key = m_info.send24Info().key();
    if (key.isEmpty()) {
        giveUp(tr("No Key To Resume"));
        return;
    }
    Sender* sender = nullptr;
    if (m_info.type() == TransTaskType::SendHybrid) {
        // On the heap: the card may go while the dialog is open, and take the
        // dialog with it.
        QPointer<ResumeBar> self(this);
        setLoading(false);
        // Loading is turned off while the user writes a comment. After exec(), both pointers are
        // checked, because either the bar or the dialog may be gone.
        QPointer<PushCommentWidget> dialog = new PushCommentWidget(m_info.peerDev(), this);
        dialog->exec();
        if (!self || !dialog)
            return;
        const bool accepted = dialog->isAccepted();
        const QString comment = dialog->comment();
        // Accepted and comment are read before the delete, which the dialog does not survive.
        delete dialog.data();
        if (!accepted) {
            giveUp(QString());
            return;
        }
        setLoading(true);
        sender = SendInvoker::instance()->newSender(m_info.peerDev(), comment, files, key);
    } else {
        sender = SendInvoker::instance()->newSender(files, 1, key);
    }
    Sender::connectUi(sender, this);
    // Loading is on before the start: a start that fails at once ends it.
    sender->start();
}

void ResumeBar::resume()
{
    const QString key = m_info.send24Info().key();
    if (key.isEmpty()) {
        giveUp(tr("No key to resume"));
        return;
    }
    setLoading(true);
    // The callback runs on this bar. A folder that is not ready ends the attempt with no message.
    RecvFolderChecker::instance()->check(this, [this, key](bool ready) {
        if (ready)
            resumeReceive(key);
        else
            giveUp(QString());
    });
}

void ResumeBar::resumeReceive(const QString& key)
{
    Receiver* receiver = nullptr;
    if (m_info.type() == TransTaskType::RecvUpload) {
        receiver = ReceiveInvoker::instance()->newReceiver(key);
        Receiver::connectUi(receiver, this);
    } else {
        // A hybrid receive also takes the peer, the stored file states, the thumbnail and
        // m_comment, which recvSigResume may have replaced.
        receiver = ReceiveInvoker::instance()->newReceiver(key, m_comment);
        Receiver::connectUi(receiver, this);
        receiver->setPeerDevId(m_info.peerDev());
        receiver->setFileStateList(HistoryDao::instance()->fileList(m_info.id()));
        receiver->setThumbnail(m_info.thumb());
    }
    receiver->start();
}

void ResumeBar::showMessage(const QString& text)
{
    // The popup runs its own modal loop until the user closes it, and then the share popover is
    // restored.
    CustomPopUpWidget popUp(text, CustomPopUpWidget::Notice);
    popUp.exec();
    SharePopoverLink::restore();
}

void ResumeBar::setLoading(bool on)
{
    if (auto* core = ancestor<LoadHistoryCoreItem>(this))
        core->setLoading(on);
}

void ResumeBar::transferStarted()
{
    // m_removed keeps beginTrans and endTrans, which both arrive here, from removing the row and
    // hiding the entry twice. The peer's state and the loading flag are updated on every call.
    if (!m_removed) {
        if (auto* row = ancestor<LoadHistoryItem>(this))
            row->requestRemove();
        HistoryDao::instance()->hideHistory(m_info.id());
        m_removed = true;
    }
    SlaveStateProvider::instance()->updateState(m_info.peerDev());
    setLoading(false);
}

void ResumeBar::beginTrans()
{
    transferStarted();
}

void ResumeBar::endTrans()
{
    transferStarted();
}

void ResumeBar::error(const QString& text)
{
    QPointer<ResumeBar> self(this);
    // A failed automatic resume shows no popup; only resumes the user started do.
    if (!m_autoResumed)
        showMessage(text);
    // The entry is marked not refreshed in the store before anything else. The following check
    // reads the entry back so it sees that mark.
    HistoryDao::instance()->setSend24Refreshed(m_info.id(), false);
    SlaveStateProvider::instance()->updateState(m_info.peerDev());
    if (!self)
        return;
    if (m_info.type() == TransTaskType::RecvHybrid) {
        const HistoryInfo now = HistoryDao::instance()->historyById(m_info.id());
        if ((!now.isValid() || !now.send24Info().isRefreshed()) && m_info.result() == 2) {
            m_button->hide();
            m_expiryLabel->hide();
        }
    }
    m_autoResumed = false;
    m_busy = false;
    setLoading(false);
}

void ResumeBar::recvSigResume(const QString& key, const QString& peerDev, const QString& comment,
                              const QDateTime& expTime)
{
    // Only a resume offer for this key and peer counts, on an unfinished hybrid receive.
    if (key != m_info.send24Info().key() || peerDev != m_info.peerDev() ||
        m_info.type() != TransTaskType::RecvHybrid || m_info.result() == 0)
        return;
    const QDateTime now = HistoryClock::now();
    // An entry whose old expiry has passed ignores offers.
    if (m_expireTime < now)
        return;
    m_expireTime = expTime;
    m_comment = comment;
    // The new expiry and comment are kept even when the new time is already past, but the widgets
    // stay as they are.
    if (m_expireTime < now)
        return;
    m_button->show();
    m_expiryLabel->show();
    m_expiryLabel->setText(expiryText(remainSecs()));
    if (!MyDevListManager::instance()->contains(peerDev))
        return;
    const HistoryInfo stored = HistoryDao::instance()->historyById(m_info.id());
    // The resume starts by itself only for a device in the user's own list whose stored entry is
    // marked refreshed. The zero-delay timer runs it after this signal handler returns.
    if (remainSecs() > 0 && m_info.result() == 2 && stored.isValid() &&
        stored.send24Info().isRefreshed()) {
        m_autoResumed = true;
        QTimer::singleShot(0, this, SLOT(resumePushed()));
    }
}

// Neither slot does anything.
void ResumeBar::recvKey(const QString&, const QString&) {}

void ResumeBar::slotLinkSharing(const QString&) {}
