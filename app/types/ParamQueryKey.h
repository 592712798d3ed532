#pragma once

#include "ParamKind.h"

#include <QString>

// Fetches the details of a key that another device pushed to this one.
class ParamQueryKey : public ParamKind<ParamQueryKey>
{
public:
    explicit ParamQueryKey(const QString& key) : m_key(key) {}

    QString key() const { return m_key; }

private:
    QString m_key;
};
