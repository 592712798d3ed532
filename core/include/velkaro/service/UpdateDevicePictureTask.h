#pragma once

#include "velkaro/rest/AuthBaseTask.h"

#include <string>
#include <vector>

namespace Velkaro {

// Uploads this device's picture (JPEG bytes) to the address the service hands
// out for it. No bytes (a missing file) end the task with FINISHED_ERROR.
class UpdateDevicePictureTask : public AuthBaseTask
{
public:
    // The file is read here, once.
    explicit UpdateDevicePictureTask(const std::wstring& picturePath);
    explicit UpdateDevicePictureTask(std::vector<unsigned char> pictureBytes);
    ~UpdateDevicePictureTask() override;

protected:
    int request() override;
    const char* taskName() const override { return "task_update_device_picture"; }

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace Velkaro
