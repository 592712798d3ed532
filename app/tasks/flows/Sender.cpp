/*
 * Runs one send. start adds an upload task, and the task's signals fill m_record. recvSigKeyInfo
 * hands the key and link to the ui; for a push, it also adds a second task that delivers the key
 * to the device. recvSigFinish completes the record, turns known failures into text, or writes the
 * history entry and retires the card.
 */
#include "Sender.h"

#include "ParamPushKey.h"
#include "ParamUpload.h"
#include "TaskManager.h"
#include "ThumbnailEncoder.h"
#include "TransItemHost.h"
#include "TransferItem.h"

Sender::Sender(const TransFileStateList& files, int mode, QObject* parent)
    : TransferFlow(parent), m_files(files), m_mode(mode)
{
}

void Sender::connectUi(Sender* sender, QObject* ui)
{
    connect(sender, SIGNAL(sendKey(const QString&, const QString&)), ui,
            SLOT(recvKey(const QString&, const QString&)));
    connect(sender, SIGNAL(beginTrans()), ui, SLOT(beginTrans()));
    connect(sender, SIGNAL(endTrans()), ui, SLOT(endTrans()));
    connect(sender, SIGNAL(error(const QString&)), ui, SLOT(error(const QString&)));
}

void Sender::start()
{
    QByteArray thumbnail;
    // A renewed key keeps the picture it was pushed or shared with.
    if ((m_mode == ParamUpload::ShareLink || m_mode == ParamUpload::ToDevice) &&
        m_record.key().isEmpty())
        thumbnail = ThumbnailEncoder::instance()->makeJpegThumbnail(m_files, 380, 380);
    const ParamUpload request(m_files, m_mode, m_record.key(), thumbnail);
    m_task = TaskManager::instance()->addTask(&request, this);
    m_record.setParam(request);
}

void Sender::recvSigKeyInfo(const QString& key, const QString& link, const QDateTime& expireTime)
{
    m_record.setKey(key);
    m_record.setLink(link);
    m_record.setExpireTime(expireTime);
    // The push is added before sendKey is emitted, with the key, link and expiry already in the
    // record.
    if (m_mode == ParamUpload::ToDevice)
        pushKey();
    emit sendKey(key, link);
}

void Sender::pushKey()
{
    // A push whose record has no device id sends nothing, as with the three-argument newSender.
    if (!m_record.isPeerDevIdSet() || m_record.peerDevId().isEmpty())
        return;
    const QByteArray thumbnail = ThumbnailEncoder::instance()->makeJpegThumbnail(m_files, 160, 160);
    const ParamPushKey request(m_record.key(), m_record.peerDevId(), thumbnail, m_record.comment());
    // The push task is not stored in m_task, so a user cancel stops only the upload.
    TaskManager::instance()->addTask(&request, this);
}

void Sender::recvSigResult(const int&)
{
    // The push's outcome changes nothing of the send.
}

void Sender::recvSigFileStateList(const TransFileStateList& files)
{
    if (!createItem(files))
        return;
    // The card shows the record's link as it stands when the file list arrives.
    item()->setKey(m_record.link());
    emit beginTrans();
}

void Sender::finishRecord(int code)
{
    // Unlike a receive, there are no preset files or thumbnail here: the record gets them only
    // from a card.
    takeItemFiles(code);
    const QDateTime now = QDateTime::currentDateTime();
    if (!m_record.isTimeSet())
        m_record.setTime(now);
    if (!m_record.isExpireTimeSet())
        m_record.setExpireTime(now);
    if (!m_record.isLinkSet())
        m_record.setLink(QString());
    if (!m_record.isKeySet())
        m_record.setKey(QString());
    m_record.setStatus(code);
}

QString Sender::errorText() const
{
    // Expired key and network error come first. After that, a record with files counts as success
    // even if it was canceled; only a cancel without files reads Canceled.
    if (m_record.errorCode() == 532)
        return tr("The Key(%1) Has Expired").arg(m_record.key());
    if (m_record.errorCode() == 515)
        return tr("Network Error");
    if (m_record.isFilesSet())
        return QString();
    if (m_record.isUserCanceled())
        return tr("Canceled");
    return QString();
}

void Sender::recvSigFinish(const int& code)
{
    // The end was already told; its entry is being written.
    if (isWriting())
        return;
    finishRecord(code);
    const QString text = errorText();
    if (!text.isEmpty()) {
        fail(text);
        return;
    }
    writeHistory("sender write start ", "sender write end ",
                 tr("error writing transfer information"), [this](int id) {
                     // saveRecvDone runs while the card is still there, before removeItem asks for
                     // its removal.
                     if (TransferItem* card = item())
                         card->saveRecvDone();
                     TransItemHost* host = TransItemHost::current();
                     // A SendUpload entry reaches the host even with an empty peer id; any other
                     // type reaches it only with a peer id.
                     if (host &&
                         (m_type == TransTaskType::SendUpload || !m_record.peerDevId().isEmpty()))
                         host->addHistoryItem(m_type, m_record.peerDevId(), id);
                     removeItem();
                     emit endTrans();
                 });
}
