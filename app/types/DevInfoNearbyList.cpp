/*
 * Scans in list order for the first nearby device with that exact id; otherwise it returns a
 * default record.
 */
#include "DevInfoNearbyList.h"

DevInfoNearby DevInfoNearbyList::findByDevId(const QString& devId) const
{
    for (const DevInfoNearby& info : m_list) {
        if (info.devId() == devId)
            return info;
    }
    return DevInfoNearby();
}
