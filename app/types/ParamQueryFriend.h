#pragma once

#include "ParamKind.h"

#include <QStringList>

#include <string>
#include <vector>

// Looks devices up by their ids, with their pictures.
class ParamQueryFriend : public ParamKind<ParamQueryFriend>
{
public:
    explicit ParamQueryFriend(const QStringList& devIds) : m_devIds(devIds) {}

    QStringList devIds() const { return m_devIds; }
    // The ids as UTF-8, in list order.
    std::vector<std::string> devIdsUtf8() const;

private:
    QStringList m_devIds;
};
