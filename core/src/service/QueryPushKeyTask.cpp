/*
 * Asks "key/push/query" about a pushed key and fills a KeyInfo from the answer, exposed under key
 * 256. A 404 is reported as ERROR_NO_EXIST_KEY. The thumbnail comes inline as base64, or else is
 * downloaded from the given URL, which a cancel can stop.
 */
#include "velkaro/service/QueryPushKeyTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/service/PictureTransfer.h"

namespace Velkaro {

QueryPushKeyTask::QueryPushKeyTask(std::wstring key) : m_key(std::move(key)) {}

// A null key becomes an empty one.
QueryPushKeyTask::QueryPushKeyTask(const wchar_t* key) : m_key(key ? key : L"") {}

QueryPushKeyTask::~QueryPushKeyTask()
{
    stopAndJoin();
}

const char* QueryPushKeyTask::codeName(int code) const
{
    if (code == ERROR_NO_EXIST_KEY)
        return "ERROR_NO_EXIST_KEY";
    return AuthBaseTask::codeName(code);
}

boost::any QueryPushKeyTask::getValue(int key) const
{
    if (key == 256)
        return m_info;
    return AuthBaseTask::getValue(key);
}

const void* QueryPushKeyTask::getValueAddress(int key) const
{
    if (key == 256)
        return &m_info;
    return AuthBaseTask::getValueAddress(key);
}

int QueryPushKeyTask::request()
{
    // A failed run must not leave an earlier run's answer behind.
    m_info = KeyInfo();
    Json::Value answer;
    const int status = postForResponse(makeUrlWithArg("key/push/query", urlEncodeW(m_key)), answer);
    // The 404 is still returned after the event, so the caller sees both.
    if (status == 404) {
        postEvent(ERROR, ERROR_NO_EXIST_KEY);
        return status;
    }
    if (status != 200)
        return status;

    // Filled in a local and moved in at the end, so m_info never holds a half-read answer.
    KeyInfo info;
    info.key = jsonGetWString(answer, "key", L"");
    info.expiresTime = jsonGetInt(answer, "expires_time", 0);
    info.fileNumber = jsonGetInt(answer, "file_number", 0);
    // The size is read as 64-bit; the times and count as int. Missing fields read as zero or
    // empty.
    info.fileSize = jsonGetUInt64(answer, "file_size", 0);
    info.comment = jsonGetWString(answer, "comment", L"");
    info.sentTime = jsonGetInt(answer, "sent_time", 0);
    info.deviceId = jsonGetString(answer, "device_id", "");
    info.deviceName = jsonGetString(answer, "device_name", "");
    info.profileName = jsonGetWString(answer, "profile_name", L"");
    info.osType = jsonGetString(answer, "os_type", "");

    const std::string inline64 = jsonGetString(answer, "thumbnail", "");
    // An inline thumbnail wins; the URL is tried only when none is inline. Whatever the download
    // gives, request still returns 200.
    if (!inline64.empty()) {
        info.thumbnail = base64Decode(inline64.c_str());
    } else {
        const std::string url = jsonGetString(answer, "thumbnail_url", "");
        if (!url.empty())
            downloadPicture(url, info.thumbnail, [this] { return isCanceled(); });
    }
    m_info = std::move(info);
    return 200;
}

} // namespace Velkaro
