#pragma once

#include "SendStarter.h"

// The send dialogs' way to the send flow: a Sender from SendInvoker, tied to
// the dialog and started.
class FlowSendStarter : public SendStarter
{
public:
    QObject* start(const TransFileStateList& files, int mode, const QString& devId,
                   const QString& comment, QObject* ui) override;
};
