/*
 * Builds the link-sharing download's core task from the request's key; TaskReceive relays its
 * events through a RepeaterDownload.
 */
#include "TaskLinkSharingDownload.h"

#include "CoreText.h"
#include "ParamLinkSharingDownload.h"
#include "RepeaterDownload.h"

#include <velkaro/transfer/DownloadLinkSharingTask.h>

TaskLinkSharingDownload::TaskLinkSharingDownload(const ParamLinkSharingDownload& request,
                                                 QObject* receiver)
    : TaskReceive(request, std::make_unique<RepeaterDownload>(receiver))
{
}

std::unique_ptr<Velkaro::BaseTask> TaskLinkSharingDownload::createCoreTask() const
{
    // An empty folder, as in TaskDownload.
    return std::make_unique<Velkaro::DownloadLinkSharingTask>(
        CoreText::toWide(request<ParamLinkSharingDownload>().key()), std::wstring());
}
