#pragma once

#include "TransFileStateList.h"

#include <QString>

class TransferItem;

// Where the flows put the cards of running transfers and the history entries
// that replace them: the device rooms, and the shared-links view for share
// links (type 1). The views install themselves; without a host a transfer
// runs and is recorded without a card.
class TransItemHost
{
public:
    virtual ~TransItemHost() = default;

    // A new card for a transfer of this type, or null.
    virtual TransferItem* addTransTask(int type, const TransFileStateList& files,
                                       const QString& peerDevId) = 0;
    // The history entry id was written for this transfer.
    virtual void addHistoryItem(int type, const QString& peerDevId, int id) = 0;

    static TransItemHost* current();
    // Not owned; null removes the host.
    static void install(TransItemHost* host);
};
