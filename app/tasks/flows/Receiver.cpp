/*
 * Runs one receive. start adds a download task for the key, and the task's signals fill m_record
 * through the recvSig slots. recvSigFinish then completes the record. When the code says the key
 * belongs to the partner cloud, it starts a link-sharing download on this same object. Otherwise
 * it turns known failures into error text, or writes the history entry and removes the card.
 */
#include "Receiver.h"

#include "CustomPopUpWidget.h"
#include "ParamDownload.h"
#include "ParamLinkSharingDownload.h"
#include "TaskManager.h"
#include "TaskReceive.h"
#include "TransItemHost.h"
#include "TransferItem.h"

#include <QTimer>

namespace {
// The key is a share key of the partner cloud.
constexpr int LinkSharingKey = 536;
// The receive folder could not be made or opened for writing.
constexpr int NoDownloadFolder = 533;
} // namespace

Receiver::Receiver(const QString& key, const QString& comment, bool hasComment, QObject* parent)
    : TransferFlow(parent), m_key(key), m_comment(comment), m_hasComment(hasComment)
{
    // m_hasComment decides whether the record carries a comment, not whether m_comment is empty,
    // so an empty comment passed to the two-argument overload is still recorded.
    if (m_hasComment)
        m_record.setComment(m_comment);
}

void Receiver::connectUi(Receiver* receiver, QObject* ui)
{
    connect(receiver, SIGNAL(beginTrans()), ui, SLOT(beginTrans()));
    connect(receiver, SIGNAL(endTrans()), ui, SLOT(endTrans()));
    connect(receiver, SIGNAL(error(const QString&)), ui, SLOT(error(const QString&)));
    connect(receiver, SIGNAL(linkSharing(const QString&)), ui,
            SLOT(slotLinkSharing(const QString&)));
}

void Receiver::start()
{
    // m_task keeps the added task so that finishRecord can read its terms url later; the record
    // takes the request's parameters at once.
    const ParamDownload request(m_key, QString(), QString());
    m_task = TaskManager::instance()->addTask(&request, this);
    m_record.setParam(request);
}

void Receiver::startLinkSharing()
{
    const ParamLinkSharingDownload request(m_key, QString(), QString());
    m_task = TaskManager::instance()->addTask(&request, this);
    m_record.setParam(request);
}

void Receiver::recvSigKeyInfo(const QString& key, const QDateTime& expireTime)
{
    m_record.setKey(key);
    m_record.setExpireTime(expireTime);
}

void Receiver::recvSigNoResume(const QString& why)
{
    // The flag belongs to the Receiver and is never reset, so a restart into link sharing on the
    // same object shows no second notice.
    if (m_noResumeTold)
        return;
    m_noResumeTold = true;
    const QString text =
        tr("A file cut off in this receive will start over next time: %1").arg(why);
    // Told over the window without holding up the transfer's signals.
    QTimer::singleShot(0, this, [text] {
        CustomPopUpWidget message(text, CustomPopUpWidget::Notice);
        message.exec();
    });
}

void Receiver::recvSigFileStateList(const TransFileStateList& files)
{
    // createItem refuses a second list, a type of None or a missing host, so beginTrans is emitted
    // at most once per card.
    if (createItem(files))
        emit beginTrans();
}

void Receiver::finishRecord(int code)
{
    // The card wins: takeItemFiles sets the files and thumbnail from the card when there is one,
    // and the values given before the start only fill what is still unset.
    takeItemFiles(code);
    if (m_files.count() > 0 && !m_record.isFilesSet())
        m_record.setFiles(m_files);
    // The preset thumbnail is used only when there is no card, even if the card gave an empty
    // picture.
    if (!item() && !m_thumbnail.isEmpty() && !m_record.isThumbnailSet())
        m_record.setThumbnail(m_thumbnail);
    // qobject_cast gives null when m_task is not a TaskReceive, and the terms url is then left as
    // it was.
    if (auto* receive = qobject_cast<TaskReceive*>(m_task))
        m_record.setTermsUrl(receive->termsUrl());
    const QDateTime now = QDateTime::currentDateTime();
    // An unset time and an unset expiry both fall back to the moment of the finish, so the entry
    // written afterwards has both.
    if (!m_record.isTimeSet())
        m_record.setTime(now);
    if (!m_record.isExpireTimeSet())
        m_record.setExpireTime(now);
    if (!m_record.isKeySet())
        m_record.setKey(QString());
    if (!m_record.isPeerDevIdSet() && !m_peerDevId.isEmpty())
        m_record.setPeerDevId(m_peerDevId);
    m_record.setStatus(code);
}

QString Receiver::errorText() const
{
    // The checks run in this order: code 515 with no peer id still reads Network Error, not
    // Unknown Device.
    if (m_record.errorCode() == 532)
        return tr("Invalid Key");
    if (m_record.errorCode() == 515)
        return tr("Network Error");
    // With no peer id and a type other than RecvUpload, code 533 gives the folder text and any
    // other code gives Unknown Device.
    if (m_type != TransTaskType::RecvUpload && m_record.peerDevId().isEmpty()) {
        // Nobody sent anything yet because there was no folder to receive
        // into: that, not the sender, is what the user can put right.
        if (m_record.errorCode() == NoDownloadFolder)
            return tr("The Receiving Folder Cannot Be Created Or Written To");
        return tr("Unknown Device");
    }
    // Only a RecvUpload that ended with no files gets the reupload text; an empty result means the
    // entry is written.
    if (m_type == TransTaskType::RecvUpload && m_record.files().count() == 0)
        return tr("Upload Incomplete, Ask Other Party to Reupload");
    return QString();
}

void Receiver::recvSigFinish(const int& code)
{
    // The end was already told; its entry is being written.
    if (isWriting())
        return;
    finishRecord(code);
    // The record is emptied only after linkSharing is emitted, since the terms url is read from
    // it. Over a direct connection, the ui can call refuseLinkSharing during that emit, which is
    // why the flag is checked afterwards.
    if (m_record.errorCode() == LinkSharingKey) {
        emit linkSharing(m_record.termsUrl());
        m_record.clear();
        // The comment belongs to the receive, not to the first attempt.
        if (m_hasComment)
            m_record.setComment(m_comment);
        if (m_linkSharingRefused)
            return;
        // startLinkSharing replaces m_task, and the next finish of this Receiver comes back into
        // this slot.
        startLinkSharing();
        return;
    }
    const QString text = errorText();
    if (!text.isEmpty()) {
        fail(text);
        return;
    }
    // The callback gets the new entry's id. The device room is told only when a peer id is known,
    // but the card is removed and endTrans emitted in either case.
    writeHistory("recver write start ", "recver  write end ",
                 tr("error writing transfer information"), [this](int id) {
                     TransItemHost* host = TransItemHost::current();
                     if (host && !m_record.peerDevId().isEmpty())
                         host->addHistoryItem(m_type, m_record.peerDevId(), id);
                     removeItem();
                     emit endTrans();
                 });
}
