#pragma once

#include "StoredCredentialRun.h"

#include "velkaro/transfer/TransferTask.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class DriverContext;

// What the send and receive commands share: running a transfer task with the
// stored credential, its progress on standard error, and its outcome: the
// result on standard output, or the reason of a failure (which file, what
// went wrong) on standard error.
class SendReceiveSupport
{
public:
    enum class Direction
    {
        Send,
        Receive
    };

    SendReceiveSupport(DriverContext& context, Direction direction);

    // The folder files are received into, named when it is what failed.
    void setFolder(const std::string& folder) { m_folder = folder; }
    // An error after which the caller goes on by other means: no failure is
    // told for it.
    void passOver(int errorCode) { m_passedOver = errorCode; }

    // Runs the task to its end. onKey is called once the key is known.
    // Returns 0 on success, 1 otherwise.
    int run(Velkaro::TransferTask& task, const Velkaro::BaseTask::Option* option,
            const std::function<void()>& onKey = {});

private:
    void showProgress(Velkaro::TransferTask& task, int code, const void* param);
    void showFileList(const Velkaro::TransferTask& task) const;
    void showResult(const Velkaro::TransferTask& task) const;
    std::string failureText(const Velkaro::TransferTask& task, const TaskOutcome& outcome) const;

    const DriverContext& m_context;
    Direction m_direction;
    std::string m_folder;
    int m_passedOver = 0;
    StoredCredentialRun m_run;
    // Where each file's progress was last shown.
    std::map<const void*, std::uint64_t> m_lastShown;
    // The first file that changed while it was sent.
    const Velkaro::TransferTask::FileState* m_changedFile = nullptr;
};
