#pragma once

#include <platform/SystemEnvironment.h>

#include <QList>
#include <QString>

#include <memory>

// Decides whether a folder may serve as the receive folder: it must exist, be
// writable, and not belong to the operating system.
class WritablePathChecker
{
public:
    // Builds the protected-folder list on first use.
    static WritablePathChecker* instance();
    static void deleteInstance();
    virtual ~WritablePathChecker() = default;

    bool isWritable(const QString& path) const;
    // The two halves of isWritable: the list of the operating system's
    // folders, which reads no drive, and what the file system says, which
    // may wait for a drive that does not answer.
    bool isProtected(const QString& path) const;
    static bool isWritableFolder(const QString& path);

private:
    WritablePathChecker();
    static bool matchesProtectedPath(const QString& path, const Platform::ProtectedFolder& entry);

    QList<Platform::ProtectedFolder> m_protected;

    static std::unique_ptr<WritablePathChecker> s_instance;
};
