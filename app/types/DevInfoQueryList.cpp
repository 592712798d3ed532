/*
 * Returns the first queried device whose id matches exactly; otherwise a default record with an
 * empty picture.
 */
#include "DevInfoQueryList.h"

DevInfoQuery DevInfoQueryList::findByDevId(const QString& devId) const
{
    for (const DevInfoQuery& info : m_list) {
        if (info.devId() == devId)
            return info;
    }
    return DevInfoQuery();
}
