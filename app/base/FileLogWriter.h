#pragma once

#include "RotatingLogFile.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <mutex>

// The process-wide owner of the log file in the data folder's "log" folder.
// Lines come from the GUI thread and from core task threads; one mutex keeps
// each line whole.
class FileLogWriter
{
public:
    static constexpr int MaxFileCount = 30;
    static constexpr qint64 MaxFileSize = 2000000;

    static FileLogWriter* instance();
    // Closes the log file first.
    static void deleteInstance();
    virtual ~FileLogWriter();

    // Turns the log file on when the FILELOG setting is; does nothing otherwise.
    void init();
    // Whether lines written reach a file.
    bool isEnabled();
    void write(const QString& text);

private:
    FileLogWriter() = default;

    std::unique_ptr<RotatingLogFile> m_logFile;
    bool m_enabled = false;
    QMutex m_mutex;

    static std::mutex s_instanceMutex;
    static std::unique_ptr<FileLogWriter> s_instance;
};
