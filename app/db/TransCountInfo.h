#pragma once

#include <QtGlobal>

// The counts and sizes of a history entry; -1 where the entry has no value
// (entries written before these were recorded).
class TransCountInfo
{
public:
    TransCountInfo() = default;
    TransCountInfo(int fileCount, int transCount, qint64 fileSize, qint64 transSize);

    int fileCount() const { return m_fileCount; }
    int transCount() const { return m_transCount; }
    qint64 fileSize() const { return m_fileSize; }
    qint64 transSize() const { return m_transSize; }

private:
    int m_transCount = -1;
    int m_fileCount = -1;
    qint64 m_transSize = -1;
    qint64 m_fileSize = -1;
};
