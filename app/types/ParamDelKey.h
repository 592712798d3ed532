#pragma once

#include "ParamKind.h"

#include <QString>

// Deletes one of this device's keys on the service.
class ParamDelKey : public ParamKind<ParamDelKey>
{
public:
    explicit ParamDelKey(const QString& key) : m_key(key) {}

    QString key() const { return m_key; }

private:
    QString m_key;
};
