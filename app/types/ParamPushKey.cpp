/*
 * Stores the pushed key, the target device, the thumbnail bytes and the comment exactly as given.
 */
#include "ParamPushKey.h"

ParamPushKey::ParamPushKey(const QString& key, const QString& targetDevId,
                           const QByteArray& thumbnail, const QString& comment)
    : m_key(key), m_targetDevId(targetDevId), m_thumbnail(thumbnail), m_comment(comment)
{
}
