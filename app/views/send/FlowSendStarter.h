#pragma once

#include "SendStarter.h"

// The program's starter: every send from a dialog becomes a Sender of
// SendInvoker, connected to the dialog and started at once.
class FlowSendStarter : public SendStarter
{
public:
    QObject* start(const TransFileStateList& files, int mode, const QString& devId,
                   const QString& comment, QObject* ui) override;
};
