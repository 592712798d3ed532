#pragma once

#include "velkaro/runtime/BaseTask.h"

#include <string>

// One REST request of the driver's choosing, sent the way every task sends
// its own: with the API key, the credential and the retries.
class RawRequestTask : public Velkaro::BaseTask
{
public:
    RawRequestTask(std::string path, Json::Value body);
    ~RawRequestTask() override;

    void setCredential(DeviceCredential* credential) override;

    int status() const { return m_status; }
    const Json::Value& answer() const { return m_answer; }

protected:
    int request() override;
    const char* taskName() const override { return "task_raw_request"; }

private:
    std::string m_path;
    Json::Value m_body;
    Json::Value m_answer;
    int m_status = 0;
};
