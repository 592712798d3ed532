/*
 * Stores a send's files, mode, key and thumbnail exactly as given.
 */
#include "ParamUpload.h"

ParamUpload::ParamUpload(const TransFileStateList& files, int mode, const QString& key,
                         const QByteArray& thumbnail)
    : m_files(files), m_mode(mode), m_key(key), m_thumbnail(thumbnail)
{
}
