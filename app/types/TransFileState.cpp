/*
 * Builds one transfer file's record, storing its id, path, name, both sizes and its state as
 * given.
 */
#include "TransFileState.h"

TransFileState::TransFileState(const QString& id, const QString& filePath, const QString& fileName,
                               qint64 fileSize, qint64 transSize, int state)
    : m_id(id), m_filePath(filePath), m_fileName(fileName), m_fileSize(fileSize),
      m_transSize(transSize), m_state(state)
{
}
