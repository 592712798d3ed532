/*
 * Relays the file list when preparation reports it, and each file's state while transferring; both
 * are read from the event's param.
 */
#include "TaskTransfer.h"

#include "CoreText.h"
#include "RepeaterTransfer.h"

#include <velkaro/transfer/TransferTask.h>

using Velkaro::TransferTask;

void TaskTransfer::relay(const Velkaro::BaseTask& core, int state, int code, const void* param)
{
    RepeaterTransfer& out = repeater<RepeaterTransfer>();
    if (state == TransferTask::PREPARING && code == TransferTask::PREPARING_UPDATED_FILE_LIST) {
        // The peer device is sent before the file list, so the receiver has it when the files
        // arrive.
        if (needsPeerDevId())
            out.relayPeerDevId(CoreText::fromUtf8(
                resultOf<std::string>(core, TransferTask::VALUE_PEER_DEVICE_ID)));
        if (param)
            out.relayFileStateList(
                *static_cast<const std::vector<TransferTask::FileState*>*>(param));
    } else if (state == TransferTask::TRANSFERRING && param) {
        out.relayFileState(*static_cast<const TransferTask::FileState*>(param), code);
    }
}
