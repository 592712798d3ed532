#include "FlowSendStarter.h"

#include "ParamUpload.h"
#include "SendInvoker.h"
#include "Sender.h"

QObject* FlowSendStarter::start(const TransFileStateList& files, int mode, const QString& devId,
                                const QString& comment, QObject* ui)
{
    // A new key is asked for; only a resend renews an old one.
    Sender* sender = mode == ParamUpload::ToDevice
                         ? SendInvoker::instance()->newSender(devId, comment, files, QString())
                         : SendInvoker::instance()->newSender(files, mode, QString());
    if (!sender)
        return nullptr;
    if (ui)
        Sender::connectUi(sender, ui);
    sender->start();
    return sender;
}
