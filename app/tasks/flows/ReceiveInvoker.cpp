/*
 * Creates one ReceiveInvoker on first use and makes Receivers parented to it, so deleteInstance
 * deletes them; only the two-argument overload marks the comment as present.
 */
#include "ReceiveInvoker.h"

#include "Receiver.h"

std::unique_ptr<ReceiveInvoker> ReceiveInvoker::s_instance;

ReceiveInvoker* ReceiveInvoker::instance()
{
    if (!s_instance)
        s_instance.reset(new ReceiveInvoker);
    return s_instance.get();
}

void ReceiveInvoker::deleteInstance()
{
    s_instance.reset();
}

Receiver* ReceiveInvoker::newReceiver(const QString& key)
{
    return new Receiver(key, QString(), false, this);
}

Receiver* ReceiveInvoker::newReceiver(const QString& key, const QString& comment)
{
    return new Receiver(key, comment, true, this);
}
