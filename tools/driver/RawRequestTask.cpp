/*
 * Sends one request, with a path and body chosen by the caller, through the task's retrying
 * request method, and keeps the status and answer for reading after the run.
 */
#include "RawRequestTask.h"

RawRequestTask::RawRequestTask(std::string path, Json::Value body)
    : m_path(std::move(path)), m_body(std::move(body))
{
}

RawRequestTask::~RawRequestTask()
{
    stopAndJoin();
}

void RawRequestTask::setCredential(DeviceCredential* credential)
{
    serverInfo().setCredential(credential);
}

int RawRequestTask::request()
{
    Json::Value body = m_body;
    m_answer = Json::Value();
    m_status = requestWithRetry(makeUrl(m_path), body, m_answer);
    return m_status;
}
