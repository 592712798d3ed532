#pragma once

#include <QFile>
#include <QString>

#include <memory>

// Time-stamped log lines appended to "<base>_0.log"; when that file grows past
// the maximum size it becomes "<base>_1.log", and so on up to the maximum
// file count, beyond which the oldest file is dropped.
class RotatingLogFile
{
public:
    RotatingLogFile(const QString& basePath, int maxFileCount, qint64 maxSize);
    ~RotatingLogFile();
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Opens the file of index 0 for appending; on failure the file stays
    // closed and lines are dropped.
    void open();
    // Writes "[MM/dd hh:mm:ss.zzz] <text>\r\n" in UTF-8, then rotates when the
    // file has grown past the maximum size.
    void write(const QString& text);
    void close();

    QString fileName(int index) const;

private:
    static QString timestamp();
    void rotate();

    QString m_basePath;
    int m_maxFileCount;
    qint64 m_maxSize;
    std::unique_ptr<QFile> m_file;
};
