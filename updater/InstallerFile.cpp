#include "InstallerFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Updater {

namespace {

// A real folder (no link) of this user that nobody else may write to; one of
// ours that others may write to is closed first.
bool makePrivateFolder(const QString& path)
{
    QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        ::chmod(native.constData(), info.st_mode & 0700) != 0)
        return false;
    return true;
}

} // namespace

QString InstallerFile::nameFromLocation(const QString& location)
{
    QString name = location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QString();
    return name;
}

QString InstallerFile::installFolder()
{
    QString base = QDir::tempPath() + QStringLiteral("/.parcelora");
    QString folder = base + QStringLiteral("/install");
    if (!makePrivateFolder(base) || !makePrivateFolder(folder))
        return QString();
    return folder;
}

} // namespace Updater
