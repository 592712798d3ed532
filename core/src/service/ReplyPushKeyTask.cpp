/*
 * Answers a pushed key by posting "accept" or "ignore" to "key/push/reply", with the encoded key
 * in the path, and returns that status.
 */
#include "velkaro/service/ReplyPushKeyTask.h"

#include "velkaro/runtime/Codecs.h"

namespace Velkaro {

ReplyPushKeyTask::ReplyPushKeyTask(std::wstring key, bool accept)
    : m_key(std::move(key)), m_accept(accept)
{
}

// A null key is sent as empty; any non-zero accept accepts.
ReplyPushKeyTask::ReplyPushKeyTask(const wchar_t* key, int accept)
    : m_key(key ? key : L""), m_accept(accept != 0)
{
}

ReplyPushKeyTask::~ReplyPushKeyTask()
{
    stopAndJoin();
}

int ReplyPushKeyTask::request()
{
    Json::Value body(Json::objectValue);
    Json::Value answer;
    body["status"] = m_accept ? "accept" : "ignore";
    return requestWithRetry(makeUrlWithArg("key/push/reply", urlEncodeW(m_key)), body, answer);
}

} // namespace Velkaro
