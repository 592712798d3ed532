#include "SendReceiveSupport.h"

#include "velkaro/runtime/TextCodec.h"

#include <cstdio>

using Velkaro::TransferTask;

SendReceiveSupport::SendReceiveSupport(DriverContext& context) : m_run(context) {}

void SendReceiveSupport::showProgress(TransferTask& task, int code, const void* param)
{
    const auto* file = static_cast<const TransferTask::FileState*>(param);
    if (!file)
        return;
    const std::string name = Velkaro::toUtf8(file->name);
    const std::uint64_t done = file->doneBytes.load();
    switch (code) {
    case TransferTask::TRANSFERRING_START_NEW_FILE:
    case TransferTask::TRANSFERRING_RESUME:
        m_lastShown[file] = done;
        std::fprintf(stderr, "%s %s at %llu of %llu\n", task.codeName(code), name.c_str(),
                     static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(file->size));
        break;
    case TransferTask::TRANSFERRING_END_FILE:
    case TransferTask::TRANSFERRING_PAUSE:
        std::fprintf(stderr, "%s %s at %llu of %llu\n", task.codeName(code), name.c_str(),
                     static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(file->size));
        break;
    default:
        // A line per tenth of the file is enough to watch it move.
        std::uint64_t& shown = m_lastShown[file];
        if (file->size > 0 && done > shown && (done - shown) * 10 >= file->size) {
            shown = done;
            std::fprintf(stderr, "%s %llu%%\n", name.c_str(),
                         static_cast<unsigned long long>(done * 100 / file->size));
        }
        break;
    }
}

int SendReceiveSupport::run(TransferTask& task, const Velkaro::BaseTask::Option* option,
                            const std::function<void()>& onKey)
{
    int firstError = 0;
    const int finished = m_run.run(task, option, [&](int type, int code, const void* param) {
        if (type == TransferTask::TRANSFERRING) {
            showProgress(task, code, param);
        } else if (type == TransferTask::ERROR) {
            if (firstError == 0)
                firstError = code;
        } else if (code == TransferTask::PREPARING_UPDATED_KEY && onKey) {
            onKey();
        }
    });
    if (finished == TransferTask::FINISHED_SUCCESS)
        return 0;
    const int shown =
        (finished == TransferTask::FINISHED_CANCEL || firstError == 0) ? finished : firstError;
    std::printf("%s\n", task.codeName(shown));
    std::fflush(stdout);
    return 1;
}
