#pragma once

#include "ParamBase.h"

#include <QString>

// A receive started from a key. The two further texts are only carried along.
class ParamDownload : public ParamBase
{
public:
    ParamDownload(const QString& key, const QString& extra1, const QString& extra2);

    std::unique_ptr<ParamBase> clone() const override;

    QString key() const { return m_key; }
    QString extra1() const { return m_extra1; }
    QString extra2() const { return m_extra2; }

private:
    QString m_key;
    QString m_extra1;
    QString m_extra2;
};
