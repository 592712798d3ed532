/*
 * Collects streamed text into one line and writes it from the destructor, so a temporary writes
 * when its statement ends.
 */
#include "LogStream.h"

#include "FileLogWriter.h"
#include "GlobalConfig.h"

#include <QTextStream>

#include <cstdio>

LogStream::LogStream(int level) : m_level(level) {}

LogStream::~LogStream()
{
    // A level outside the enum matches neither branch, and its text is dropped.
    if ((m_level == ConsoleOnly || m_level == ConsoleAndFile) &&
        GlobalConfig::instance()->isConsole()) {
        QTextStream out(stdout);
        out << m_text << '\n';
        out.flush();
    }
    if (m_level == FileOnly || m_level == ConsoleAndFile)
        FileLogWriter::instance()->write(m_text);
}

LogStream& LogStream::operator<<(const QString& text)
{
    m_text += text;
    return *this;
}
