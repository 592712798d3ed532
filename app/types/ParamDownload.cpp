/*
 * Stores a key download's key and its two carried texts, and clones the request as a
 * ParamDownload.
 */
#include "ParamDownload.h"

ParamDownload::ParamDownload(const QString& key, const QString& extra1, const QString& extra2)
    : m_key(key), m_extra1(extra1), m_extra2(extra2)
{
}

std::unique_ptr<ParamBase> ParamDownload::clone() const
{
    return std::make_unique<ParamDownload>(*this);
}
