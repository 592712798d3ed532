#pragma once

#include "DevInfoQuery.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

// The answer to a lookup of devices by id: the devices found, and the ids
// that were asked for but are missing from the answer.
class DevInfoQueryList
{
public:
    int count() const { return m_list.count(); }
    const DevInfoQuery& at(int i) const { return m_list.at(i); }
    // The first entry with exactly that id, or an empty record.
    DevInfoQuery findByDevId(const QString& devId) const;
    void append(const DevInfoQuery& info) { m_list.append(info); }
    // Empties the device entries only; the id list stays.
    void clear() { m_list.clear(); }

    QStringList idList() const { return m_idList; }
    void setIdList(const QStringList& ids) { m_idList = ids; }

private:
    QList<DevInfoQuery> m_list;
    QStringList m_idList;
};

Q_DECLARE_METATYPE(DevInfoQueryList)
