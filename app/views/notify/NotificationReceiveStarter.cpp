#include "NotificationReceiveStarter.h"

#include "NotificationInfo.h"
#include "ReceiveInvoker.h"
#include "Receiver.h"

void NotificationReceiveStarter::start(const NotificationInfo& record, QObject* bar)
{
    Receiver* receiver = ReceiveInvoker::instance()->newReceiver(record.key(), record.comment());
    if (!receiver)
        return;
    if (bar)
        Receiver::connectUi(receiver, bar);
    // The sender is known from the push even when the transfer never says.
    receiver->setPeerDevId(record.peerDev());
    receiver->setThumbnail(record.thumb());
    receiver->start();
}
