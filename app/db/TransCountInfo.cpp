/*
 * Builds the counts and sizes of one history entry from four given values.
 */
#include "TransCountInfo.h"

// The initializer list runs in member order (transCount first), not in parameter order; each value
// still reaches its own field.
TransCountInfo::TransCountInfo(int fileCount, int transCount, qint64 fileSize, qint64 transSize)
    : m_transCount(transCount), m_fileCount(fileCount), m_transSize(transSize), m_fileSize(fileSize)
{
}
