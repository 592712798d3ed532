/*
 * termsUrl reads a stored core result on the GUI thread, and relay adds the receive-only preparing
 * events after the transfer ones.
 */
#include "TaskReceive.h"

#include "CoreText.h"
#include "RepeaterDownload.h"

#include <velkaro/transfer/DownloadTask.h>

using Velkaro::DownloadTask;

QString TaskReceive::termsUrl() const
{
    if (!coreTask())
        return QString();
    return CoreText::fromUtf8(resultOf<std::string>(*coreTask(), DownloadTask::VALUE_TERMS_URL));
}

void TaskReceive::relay(const Velkaro::BaseTask& core, int state, int code, const void* param)
{
    TaskTransfer::relay(core, state, code, param);
    if (state != DownloadTask::PREPARING)
        return;
    RepeaterDownload& out = repeater<RepeaterDownload>();
    if (code == DownloadTask::PREPARING_NO_RESUME && param) {
        // Only for this code is param a UTF-8 std::string; with a null param, nothing is sent.
        out.relayNoResume(CoreText::fromUtf8(*static_cast<const std::string*>(param)));
        return;
    }
    if (code != DownloadTask::PREPARING_UPDATED_KEY)
        return;
    // A value the core lacks comes back default-built, such as an expiry of 0.
    out.relayTaskType(resultOf<DownloadTask::Mode>(core, DownloadTask::VALUE_MODE));
    out.relayKeyInfo(CoreText::fromWide(resultOf<std::wstring>(core, DownloadTask::VALUE_KEY)),
                     resultOf<std::int64_t>(core, DownloadTask::VALUE_EXPIRES_TIME));
}
