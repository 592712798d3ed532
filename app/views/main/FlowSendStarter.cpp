/*
 * Starts a send for the dialogs: ToDevice mode asks SendInvoker for a Sender bound to devId and
 * comment, any other mode for one built from mode; it is tied to ui, started and returned, or null
 * when none is made.
 */
#include "FlowSendStarter.h"

#include "ParamUpload.h"
#include "SendInvoker.h"
#include "Sender.h"

QObject* FlowSendStarter::start(const TransFileStateList& files, int mode, const QString& devId,
                                const QString& comment, QObject* ui)
{
    Sender* sender = mode == ParamUpload::ToDevice
                         ? SendInvoker::instance()->newSender(devId, comment, files, QString())
                         : SendInvoker::instance()->newSender(files, mode, QString());
    if (!sender)
        return nullptr;
    Sender::connectUi(sender, ui);
    sender->start();
    return sender;
}
