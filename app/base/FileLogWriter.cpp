/*
 * Owns one rotating log file behind a mutex. init opens it only when the file-log setting is on,
 * write drops text until then, and the destructor and deleteInstance close it under the locks that
 * writers and instance() take.
 */
#include "FileLogWriter.h"

#include "CachePath.h"
#include "GlobalConfig.h"

#include <QDir>
#include <QMutexLocker>

std::mutex FileLogWriter::s_instanceMutex;
std::unique_ptr<FileLogWriter> FileLogWriter::s_instance;

FileLogWriter* FileLogWriter::instance()
{
    // The static mutex makes threads that race on first use share a single writer.
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        s_instance.reset(new FileLogWriter());
    return s_instance.get();
}

void FileLogWriter::deleteInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    s_instance.reset();
}

FileLogWriter::~FileLogWriter()
{
    QMutexLocker lock(&m_mutex);
    m_logFile.reset();
}

void FileLogWriter::init()
{
    if (!GlobalConfig::instance()->getFileLog())
        return;
    const QString folder = CachePath::instance()->getPath() + QStringLiteral("/log");
    QMutexLocker lock(&m_mutex);
    m_enabled = true;
    QDir().mkpath(folder);
    // Closes the file of any earlier init before a new one opens over the same base name.
    m_logFile.reset();
    m_logFile = std::make_unique<RotatingLogFile>(folder + QStringLiteral("/zuv"), MaxFileCount,
                                                  MaxFileSize);
    // Writes are checked against both m_enabled and m_logFile, so a failed or skipped init leaves
    // lines silently dropped.
    m_logFile->open();
}

bool FileLogWriter::isEnabled()
{
    QMutexLocker lock(&m_mutex);
    return m_enabled && m_logFile;
}

void FileLogWriter::write(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    if (m_enabled && m_logFile)
        m_logFile->write(text);
}
