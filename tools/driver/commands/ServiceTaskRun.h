#pragma once

#include "TaskRunner.h"

#include "velkaro/PushListenerTask.h"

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

// Runs an authenticated task with the credential of the data folder and
// stores the credential again when the task changed it (a new registration,
// a forgotten user). Returns the FINISHED code.
int runServiceTask(DriverContext& context, Velkaro::BaseTask& task,
                   const TaskRunner::EventHandler& extra = {});

// 0 for a task that finished well, 1 otherwise.
int exitCodeOf(int finishedCode);
