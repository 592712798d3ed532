#pragma once

#include <QString>

#include <memory>

class QObject;
class TransFileStateList;

// Starts the sender of a send from a dialog: creates it for the files, the
// mode and (for a push) the device and comment, connects its four signals
// to the dialog's slots recvKey, beginTrans, endTrans and error, and starts
// it. The sender must have the slot userCancel(bool).
class SendStarter
{
public:
    virtual ~SendStarter() = default;

    // The started sender, or null when none could be made.
    virtual QObject* start(const TransFileStateList& files, int mode, const QString& devId,
                           const QString& comment, QObject* ui) = 0;

    // The installed starter, or null when no send can start.
    static SendStarter* current();
    // Not owned by the caller; an empty pointer removes it.
    static void install(std::unique_ptr<SendStarter> starter);
};
