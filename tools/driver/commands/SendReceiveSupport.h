#pragma once

#include "velkaro/TransferTask.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class DriverContext;
class DeviceCredential;

// What the send and receive commands share: running a transfer task with its
// progress on standard error, keeping a newly registered device in the data
// folder, and turning the outcome into an exit code.
class SendReceiveSupport
{
public:
    SendReceiveSupport(DriverContext& context, DeviceCredential& credential);

    // Runs the task to its end. onKey is called once the key is known.
    // Returns 0 on success; otherwise prints the name of the first error (or
    // of the final code) on standard output and returns 1.
    int run(Velkaro::TransferTask& task, const std::function<void()>& onKey = {});

private:
    void showProgress(Velkaro::TransferTask& task, int code, const void* param);

    DriverContext& m_context;
    DeviceCredential& m_credential;
    // Where each file's progress was last shown.
    std::map<const void*, std::uint64_t> m_lastShown;
};
