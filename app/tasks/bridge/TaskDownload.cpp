#include "TaskDownload.h"

#include "CoreText.h"
#include "ParamDownload.h"
#include "RepeaterDownload.h"

#include <velkaro/transfer/DownloadTask.h>

TaskDownload::TaskDownload(const ParamDownload& request, QObject* receiver)
    : TaskReceive(request, std::make_unique<RepeaterDownload>(receiver))
{
}

std::unique_ptr<Velkaro::BaseTask> TaskDownload::createCoreTask() const
{
    // No folder of its own: the core takes the receive folder from the options.
    return std::make_unique<Velkaro::DownloadTask>(CoreText::toWide(request<ParamDownload>().key()),
                                                   std::wstring());
}
