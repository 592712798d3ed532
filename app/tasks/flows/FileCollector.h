#pragma once

#include "TransFileState.h"
#include "TransFileStateList.h"

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Turns selected files and folders into the file list of a send: a file is
// one entry; a folder adds every file below it, named from the folder's own
// name down.
class FileCollector
{
public:
    static FileCollector* instance();
    static void deleteInstance();
    // A collector of its own for a walk run aside (see PathProbe), which may
    // outlive the instance: a drive that stopped answering holds its thread
    // until the program ends.
    static std::shared_ptr<const FileCollector> aside();

    TransFileStateList collectPaths(const QStringList& paths) const;
    TransFileStateList collectFileInfos(const QList<QFileInfo>& entries) const;
    TransFileState fileState(const QFileInfo& info) const;
    QList<TransFileState> collectFolder(const QFileInfo& folder) const;
    // "C:/" becomes "C_drive/"; anything not ending in ":/" gives nothing.
    static QString driveName(const QString& rootPath);

private:
    FileCollector() = default;

    void collect(const QFileInfo& entry, TransFileStateList& files) const;
    QString provisionalId() const;

    static std::unique_ptr<FileCollector> s_instance;
};
