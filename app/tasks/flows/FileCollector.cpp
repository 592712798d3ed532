#include "FileCollector.h"

#include <QDir>
#include <QDirIterator>

std::unique_ptr<FileCollector> FileCollector::s_instance;

FileCollector* FileCollector::instance()
{
    if (!s_instance)
        s_instance.reset(new FileCollector);
    return s_instance.get();
}

void FileCollector::deleteInstance()
{
    s_instance.reset();
}

std::shared_ptr<const FileCollector> FileCollector::aside()
{
    return std::shared_ptr<const FileCollector>(new FileCollector);
}

TransFileStateList FileCollector::collectPaths(const QStringList& paths) const
{
    TransFileStateList files;
    for (const QString& path : paths)
        collect(QFileInfo(path), files);
    return files;
}

TransFileStateList FileCollector::collectFileInfos(const QList<QFileInfo>& entries) const
{
    TransFileStateList files;
    for (const QFileInfo& entry : entries)
        collect(entry, files);
    return files;
}

void FileCollector::collect(const QFileInfo& entry, TransFileStateList& files) const
{
    if (entry.isFile() && entry.exists()) {
        files.append(fileState(entry));
    } else if (entry.isDir()) {
        for (const TransFileState& state : collectFolder(entry))
            files.append(state);
    }
}

QString FileCollector::provisionalId() const
{
    // Nothing looks a collected entry up by its id: the transfer reports
    // states under ids of its own.
    return QString::asprintf("%8p", static_cast<const void*>(this));
}

TransFileState FileCollector::fileState(const QFileInfo& info) const
{
    return TransFileState(provisionalId(), info.absoluteFilePath(), info.fileName(), info.size(), 0,
                          0);
}

QList<TransFileState> FileCollector::collectFolder(const QFileInfo& folder) const
{
    QList<TransFileState> states;
    // A folder given as "Photos/" (as shell completion writes it) must cut
    // the same prefix as "Photos", or the separator goes with it.
    const QString base = QDir::cleanPath(folder.absoluteFilePath());
    const QDir dir(base);
    QString name = dir.dirName();
    if (dir.isRoot()) {
        name = driveName(dir.absolutePath());
        if (name.isEmpty())
            return states;
    }
    const QString id = provisionalId();
    // A folder of many thousand files is gathered while the user waits for
    // the key: each file is looked at once, through what the iterator
    // already knows of it, and without a name filter to match.
    QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        states.append(TransFileState(id, path, name + path.midRef(base.length()),
                                     it.fileInfo().size(), 0, 0));
    }
    return states;
}

QString FileCollector::driveName(const QString& rootPath)
{
    if (rootPath.length() < 3 || !rootPath.endsWith(QLatin1String(":/")))
        return QString();
    QString name = rootPath;
    return name.replace(QLatin1String(":/"), QLatin1String("_drive/"));
}
