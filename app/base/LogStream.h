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

    // Whether a line of this level is written anywhere now: a caller with a
    // costly line to word, or thousands of them, asks first.
    static bool isWritten(int level);

private:
    QString m_text;
    int m_level;
};
