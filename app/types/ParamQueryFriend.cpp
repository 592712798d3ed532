/*
 * Turns the requested device ids into UTF-8 standard strings, one per id, in list order.
 */
#include "ParamQueryFriend.h"

std::vector<std::string> ParamQueryFriend::devIdsUtf8() const
{
    std::vector<std::string> ids;
    ids.reserve(static_cast<size_t>(m_devIds.size()));
    for (const QString& id : m_devIds)
        ids.push_back(id.toUtf8().toStdString());
    return ids;
}
