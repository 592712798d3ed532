/*
 * Scans in list order for the first device with that exact id; a miss returns a default record.
 */
#include "DevInfoMyList.h"

DevInfoMy DevInfoMyList::findByDevId(const QString& devId) const
{
    for (const DevInfoMy& info : m_list) {
        if (info.devId() == devId)
            return info;
    }
    return DevInfoMy();
}
