/*
 * Turns an upload request into the core's upload task, with one stream per file, a core mode from
 * the request's mode, the thumbnail bytes and the key. Once preparation assigns the key, it relays
 * the key with its link and expiry.
 */
#include "TaskUpload.h"

#include "CoreText.h"
#include "ParamUpload.h"
#include "RepeaterUpload.h"

#include <velkaro/transfer/UploadTask.h>

using Velkaro::UploadTask;

TaskUpload::TaskUpload(const ParamUpload& request, QObject* receiver)
    : TaskTransfer(request, std::make_unique<RepeaterUpload>(receiver))
{
}

std::unique_ptr<Velkaro::BaseTask> TaskUpload::createCoreTask() const
{
    const ParamUpload& upload = request<ParamUpload>();
    // The core finds each file at its path and takes its size from there.
    std::vector<UploadTask::Stream> streams;
    const TransFileStateList files = upload.files();
    streams.reserve(static_cast<std::size_t>(files.count()));
    for (int i = 0; i < files.count(); ++i) {
        UploadTask::Stream stream;
        stream.name = CoreText::toWide(files.at(i).fileName());
        stream.path = CoreText::toWide(files.at(i).filePath());
        streams.push_back(std::move(stream));
    }
    // ShareLink maps to MODE_UPLOAD and ToDevice to MODE_HYBRID; any other mode maps to
    // MODE_DIRECT.
    int mode = UploadTask::MODE_DIRECT;
    if (upload.mode() == ParamUpload::ShareLink)
        mode = UploadTask::MODE_UPLOAD;
    else if (upload.mode() == ParamUpload::ToDevice)
        mode = UploadTask::MODE_HYBRID;
    return std::make_unique<UploadTask>(std::vector<std::wstring>(), std::move(streams), mode,
                                        CoreText::toBytes(upload.thumbnail()),
                                        CoreText::toWide(upload.key()));
}

void TaskUpload::relay(const Velkaro::BaseTask& core, int state, int code, const void* param)
{
    TaskTransfer::relay(core, state, code, param);
    // Only a preparing key update that carries a param: the new key comes from param, and the link
    // and expiry come from the core's values.
    if (state != UploadTask::PREPARING || code != UploadTask::PREPARING_UPDATED_KEY || !param)
        return;
    RepeaterUpload& out = repeater<RepeaterUpload>();
    out.relayTaskType(resultOf<UploadTask::Mode>(core, UploadTask::VALUE_MODE));
    out.relayKeyInfo(CoreText::fromWide(*static_cast<const std::wstring*>(param)),
                     CoreText::fromUtf8(resultOf<std::string>(core, UploadTask::VALUE_LINK)),
                     resultOf<std::int64_t>(core, UploadTask::VALUE_EXPIRES_TIME));
}

bool TaskUpload::needsPeerDevId() const
{
    const int mode = request<ParamUpload>().mode();
    // The peer device is relayed only for modes other than ShareLink and ToDevice, the ones
    // createCoreTask maps to MODE_DIRECT.
    return mode != ParamUpload::ShareLink && mode != ParamUpload::ToDevice;
}
