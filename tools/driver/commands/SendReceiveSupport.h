#pragma once

#include "StoredCredentialRun.h"

#include "velkaro/transfer/TransferTask.h"

#include <cstdint>
#include <functional>
#include <map>

class DriverContext;

// What the send and receive commands share: running a transfer task with the
// stored credential and its progress on standard error, and turning the
// outcome into an exit code.
class SendReceiveSupport
{
public:
    explicit SendReceiveSupport(DriverContext& context);

    // Runs the task to its end. onKey is called once the key is known.
    // Returns 0 on success; otherwise prints the name of the first error (or
    // of the final code) on standard output and returns 1.
    int run(Velkaro::TransferTask& task, const Velkaro::BaseTask::Option* option,
            const std::function<void()>& onKey = {});

private:
    void showProgress(Velkaro::TransferTask& task, int code, const void* param);

    StoredCredentialRun m_run;
    // Where each file's progress was last shown.
    std::map<const void*, std::uint64_t> m_lastShown;
};
