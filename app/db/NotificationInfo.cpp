/*
 * Both constructors mark the record valid; the unstored one keeps the default ID of -1.
 */
#include "NotificationInfo.h"

NotificationInfo::NotificationInfo(int id, const RecptKeyInfo& keyInfo, const QDateTime& time)
    : m_id(id), m_keyInfo(keyInfo), m_time(time), m_valid(true)
{
}

NotificationInfo::NotificationInfo(const RecptKeyInfo& keyInfo, const QDateTime& time)
    : m_keyInfo(keyInfo), m_time(time), m_valid(true)
{
}
