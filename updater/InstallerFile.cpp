#include "InstallerFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace Updater {

namespace {

// Creates every missing folder of path owner-only, the way the XDG base
// folders are meant to be made.
bool makeFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    int at = 0;
    do {
        at = clean.indexOf(QLatin1Char('/'), at + 1);
        const QByteArray native = QFile::encodeName(at == -1 ? clean : clean.left(at));
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    } while (at != -1);
    return true;
}

// A real folder (no link) of this user that nobody else may write to; one of
// ours that others may write to is closed first.
bool isPrivateFolder(const QString& path)
{
    QByteArray native = QFile::encodeName(path);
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

bool InstallerFile::isTrustedLocation(const QString& location)
{
    const QUrl url(location, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool InstallerFile::isVouchedFor(const QString& location, const QUrl& document)
{
    if (document.scheme() == QLatin1String("https"))
        return true;
    const QString host = QUrl(location, QUrl::StrictMode).host();
    return !host.isEmpty() && host.compare(document.host(), Qt::CaseInsensitive) == 0;
}

QString InstallerFile::nameFromLocation(const QString& location)
{
    QString name = location.mid(location.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) ||
        QFile::encodeName(name).size() > NAME_MAX)
        return QString();
    return name;
}

QString InstallerFile::installFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/install");
    if (!makeFolders(folder) || !isPrivateFolder(base) || !isPrivateFolder(folder))
        return QString();
    return folder;
}

} // namespace Updater
