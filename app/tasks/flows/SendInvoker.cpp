/*
 * Creates one SendInvoker on first use. Each Sender it makes is parented to it, so deleteInstance
 * deletes them all. Friendship with Sender lets it preset the record before start reads the key.
 */
#include "SendInvoker.h"

#include "ParamUpload.h"
#include "Sender.h"

std::unique_ptr<SendInvoker> SendInvoker::s_instance;

SendInvoker* SendInvoker::instance()
{
    if (!s_instance)
        s_instance.reset(new SendInvoker);
    return s_instance.get();
}

void SendInvoker::deleteInstance()
{
    s_instance.reset();
}

Sender* SendInvoker::newSender(const QString& devId, const QString& comment,
                               const TransFileStateList& files, const QString& key)
{
    // This overload always pushes to a device, whatever the caller meant; the mode is fixed to
    // ToDevice.
    auto* sender = new Sender(files, ParamUpload::ToDevice, this);
    sender->m_record.setPeerDevId(devId);
    sender->m_record.setComment(comment);
    sender->m_record.setKey(key);
    return sender;
}

Sender* SendInvoker::newSender(const TransFileStateList& files, int mode, const QString& key)
{
    auto* sender = new Sender(files, mode, this);
    sender->m_record.setKey(key);
    return sender;
}
