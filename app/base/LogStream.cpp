/*
 * Each LogStream gathers text through operator<< and, in its destructor, sends it to the console
 * and to FileLogWriter according to its level; isWritten answers the same routing question
 * beforehand.
 */
#include "LogStream.h"

#include "FileLogWriter.h"
#include "GlobalConfig.h"

#include <QTextStream>

#include <cstdio>

LogStream::LogStream(int level) : m_level(level) {}

namespace {

bool toConsole(int level)
{
    return (level == LogStream::ConsoleOnly || level == LogStream::ConsoleAndFile) &&
           GlobalConfig::instance()->isConsole();
}

bool toFile(int level)
{
    return level == LogStream::FileOnly || level == LogStream::ConsoleAndFile;
}

} // namespace

LogStream::~LogStream()
{
    // The console is used only when the global console option is on, whatever the level.
    if (toConsole(m_level)) {
        QTextStream out(stdout);
        out << m_text << '\n';
        out.flush();
    }
    if (toFile(m_level))
        FileLogWriter::instance()->write(m_text);
}

bool LogStream::isWritten(int level)
{
    return toConsole(level) || (toFile(level) && FileLogWriter::instance()->isEnabled());
}

LogStream& LogStream::operator<<(const QString& text)
{
    m_text += text;
    return *this;
}
