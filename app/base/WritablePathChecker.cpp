/*
 * The protected-folder list is read once, when the shared instance is built; isWritable runs the
 * list check first and only then asks the file system, so a protected path never waits on a drive.
 */
#include "WritablePathChecker.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<WritablePathChecker> WritablePathChecker::s_instance;

WritablePathChecker* WritablePathChecker::instance()
{
    if (!s_instance)
        s_instance.reset(new WritablePathChecker());
    return s_instance.get();
}

void WritablePathChecker::deleteInstance()
{
    s_instance.reset();
}

WritablePathChecker::WritablePathChecker()
    : m_protected(Platform::SystemEnvironment::current().protectedFolders())
{
}

bool WritablePathChecker::isWritable(const QString& path) const
{
    return !isProtected(path) && isWritableFolder(path);
}

bool WritablePathChecker::isProtected(const QString& path) const
{
    for (const Platform::ProtectedFolder& entry : m_protected) {
        if (matchesProtectedPath(path, entry))
            return true;
    }
    return false;
}

bool WritablePathChecker::isWritableFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // All three must hold: a missing path, or a writable file that is not a folder, gives false.
    return info.exists() && info.isDir() && info.isWritable();
}

// Case-sensitive, as the file system is. An entry without subfolders matches
// the path only as written; an entry with subfolders matches the folder's
// absolute path or any folder above it.
bool WritablePathChecker::matchesProtectedPath(const QString& path,
                                               const Platform::ProtectedFolder& entry)
{
    if (entry.path.isEmpty())
        return false;
    if (!entry.withSubfolders)
        return path == entry.path;

    // Relative paths are made absolute and cleaned first, so "a/../b" is compared as the folder b
    // under the working folder.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        if (current == entry.path)
            return true;
        if (current == QLatin1String("/") || current.isEmpty())
            return false;
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        // Climbs one folder at a time: /usr/share/x, /usr/share, /usr, then /; a slash at index 0
        // means the parent is the root.
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
}
