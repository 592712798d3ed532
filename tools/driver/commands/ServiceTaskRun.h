#pragma once

#include "StoredCredentialRun.h"

#include "velkaro/service/PushListenerTask.h"

class DriverContext;

// The option object of the driver's service tasks: its addresses, no push id
// and no profile name.
class ServiceTaskOption : public Velkaro::PushListenerTask::Option
{
public:
    explicit ServiceTaskOption(const DriverContext& context);

    std::string apiUrl() const override;
    std::string pushUrl() const override;
    std::string pushId() const override { return std::string(); }
    std::wstring profileName() const override { return std::wstring(); }

private:
    const DriverContext& m_context;
};

// Runs a service task with the credential of the data folder (see
// StoredCredentialRun) and the option above. Returns the FINISHED code.
int runServiceTask(DriverContext& context, Velkaro::BaseTask& task,
                   const TaskRunner::EventHandler& extra = {},
                   const StoredCredentialRun::FailureText& failureText = {});
