#pragma once

#include <QString>

namespace Platform {

// A per-user lock that tells the first running instance of the program from
// later ones. It is a lock on an open file in the user's runtime folder, so
// the kernel drops it when the holder ends in any way, a crash included.
class InstanceLock
{
public:
    // `name` becomes the file name<name>.lock in UserRuntimeDir.
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting; true when this object holds it
    // (also when it already did).
    bool tryLock();
    bool isLocked() const { return m_fd >= 0; }
    void unlock();

    // The lock file; empty when the user has no safe runtime folder.
    const QString& filePath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace Platform
