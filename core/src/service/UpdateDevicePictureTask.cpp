/*
 * Uploads a device picture in two steps: "device/upload/profile" gives an upload URL, and the
 * bytes, read from a file or passed in, are sent there. A cancel can stop the upload.
 */
#include "velkaro/service/UpdateDevicePictureTask.h"

#include "velkaro/runtime/Json.h"
#include "velkaro/service/PictureTransfer.h"

namespace Velkaro {

UpdateDevicePictureTask::UpdateDevicePictureTask(const std::wstring& picturePath)
{
    // A file that cannot be read leaves no bytes, and request then returns 0 without sending
    // anything.
    if (!readFileBytes(picturePath, m_bytes))
        m_bytes.clear();
}

UpdateDevicePictureTask::UpdateDevicePictureTask(std::vector<unsigned char> pictureBytes)
    : m_bytes(std::move(pictureBytes))
{
}

UpdateDevicePictureTask::~UpdateDevicePictureTask()
{
    stopAndJoin();
}

int UpdateDevicePictureTask::request()
{
    if (m_bytes.empty())
        return 0;
    Json::Value request(Json::objectValue);
    Json::Value response;
    const int status = requestWithRetry(makeUrl("device/upload/profile"), request, response);
    if (status != 200)
        return status;
    const std::string url = jsonGetString(response, "upload_url", "");
    // An answer without an upload URL still counts as success, with nothing uploaded.
    if (url.empty())
        return 200;
    return uploadPicture(url, m_bytes, [this] { return isCanceled(); }) ? 200 : 0;
}

} // namespace Velkaro
