#pragma once

#include "velkaro/rest/BaseInfo.h"

namespace Velkaro {

// A position the application may supply; nothing sets them by default, and
// 0 means unknown.
extern double latitude;
extern double longitude;

// Where this device is, for nearby search and publishing. The computer has no
// position sensor of its own: only a position the application supplied
// through latitude and longitude is sent.
class LocationInfo : public BaseInfo
{
public:
    LocationInfo();

    void collect() override;
    // Adds "latitude" and "longitude" only when known.
    void toJson(Json::Value& object) const override;

private:
    double m_latitude = 0;
    double m_longitude = 0;
};

} // namespace Velkaro
