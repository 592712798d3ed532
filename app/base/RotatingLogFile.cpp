/*
 * Appends to the index 0 file, so a restart continues it; each write flushes and, past the size
 * limit, closes, shifts the numbered files up and reopens a fresh index 0.
 */
#include "RotatingLogFile.h"

#include <QDateTime>

RotatingLogFile::RotatingLogFile(const QString& basePath, int maxFileCount, qint64 maxSize)
    : m_basePath(basePath), m_maxFileCount(maxFileCount), m_maxSize(maxSize)
{
}

RotatingLogFile::~RotatingLogFile()
{
    close();
}

QString RotatingLogFile::fileName(int index) const
{
    return m_basePath + QStringLiteral("_%1.log").arg(index);
}

QString RotatingLogFile::timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("[MM/dd hh:mm:ss.zzz]"));
}

void RotatingLogFile::open()
{
    close();
    auto file = std::make_unique<QFile>(fileName(0));
    if (file->open(QIODevice::WriteOnly | QIODevice::Append))
        m_file = std::move(file);
}

void RotatingLogFile::close()
{
    m_file.reset();
}

void RotatingLogFile::write(const QString& text)
{
    if (!m_file)
        return;
    const QString line = timestamp() + QLatin1Char(' ') + text + QStringLiteral("\r\n");
    m_file->write(line.toUtf8());
    m_file->flush();
    // The check follows the write, so a file can exceed the limit by the one line that crossed it.
    if (m_file->size() > m_maxSize) {
        close();
        rotate();
        open();
    }
}

void RotatingLogFile::rotate()
{
    // Top down, so nothing is overwritten before it has moved: with a count of 3, _2 goes, _1
    // becomes _2, then _0 becomes _1.
    for (int i = m_maxFileCount - 1; i >= 1; --i) {
        if (QFile::exists(fileName(i)))
            QFile::remove(fileName(i));
        if (QFile::exists(fileName(i - 1)))
            QFile::rename(fileName(i - 1), fileName(i));
    }
    // A rename that failed must not keep the full file in use.
    if (QFile::exists(fileName(0)))
        QFile::remove(fileName(0));
}
