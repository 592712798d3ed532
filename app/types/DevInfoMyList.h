#pragma once

#include "DevInfoMy.h"

#include <QList>
#include <QMetaType>

// The devices of the user's account, in the service's order.
class DevInfoMyList
{
public:
    int count() const { return m_list.count(); }
    const DevInfoMy& at(int i) const { return m_list.at(i); }
    // The first entry with exactly that id, or an empty record.
    DevInfoMy findByDevId(const QString& devId) const;
    void append(const DevInfoMy& info) { m_list.append(info); }
    void insert(int index, const DevInfoMy& info) { m_list.insert(index, info); }
    void clear() { m_list.clear(); }

private:
    QList<DevInfoMy> m_list;
};

Q_DECLARE_METATYPE(DevInfoMyList)
