/*
 * Writes the coordinates as JSON numbers, using both the object's own values and the
 * namespace-wide latitude and longitude defined here.
 */
#include "velkaro/rest/LocationInfo.h"

#include "velkaro/runtime/Json.h"

namespace Velkaro {

double latitude = 0;
double longitude = 0;

LocationInfo::LocationInfo()
{
    collect();
}

void LocationInfo::collect()
{
    BaseInfo::collect();
}

void LocationInfo::toJson(Json::Value& object) const
{
    // Zero counts as unknown, so a coordinate of exactly 0 is left out.
    if (m_latitude != 0)
        jsonSetDouble(object, "latitude", m_latitude);
    if (m_longitude != 0)
        jsonSetDouble(object, "longitude", m_longitude);
    if (Velkaro::latitude != 0)
        jsonSetDouble(object, "latitude", Velkaro::latitude);
    if (Velkaro::longitude != 0)
        jsonSetDouble(object, "longitude", Velkaro::longitude);
}

} // namespace Velkaro
