#pragma once

#include "DevInfoNearby.h"

#include <QList>
#include <QMetaType>

// The devices of a nearby search, in the service's order.
class DevInfoNearbyList
{
public:
    int count() const { return m_list.count(); }
    const DevInfoNearby& at(int i) const { return m_list.at(i); }
    // The first entry with exactly that id, or an empty record.
    DevInfoNearby findByDevId(const QString& devId) const;
    void append(const DevInfoNearby& info) { m_list.append(info); }
    void clear() { m_list.clear(); }

private:
    QList<DevInfoNearby> m_list;
};

Q_DECLARE_METATYPE(DevInfoNearbyList)
