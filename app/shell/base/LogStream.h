#pragma once

#include <QString>

// Collects the text of one log line and emits it when destroyed: to the
// standard output (levels 1 and 2, only with the console option) and to the
// log file (levels 0 and 2).
//
//     LogStream(2) << "opened " << path;
class LogStream
{
public:
    enum Level
    {
        FileOnly = 0,
        ConsoleOnly = 1,
        ConsoleAndFile = 2
    };

    explicit LogStream(int level);
    ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    LogStream& operator<<(const QString& text);

private:
    QString m_text;
    int m_level;
};
