#pragma once

#include <QByteArray>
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

    // The longest note kept; a longer one is refused.
    static constexpr int MaxNoteBytes = 256;

    // A short note the holder leaves for the processes that find the lock
    // taken (what it is doing, say). Taking the lock clears the last
    // holder's. False when this object does not hold the lock or the note
    // could not be written.
    bool setNote(const QByteArray& note);
    // The holder's note, read the way a process that finds the lock taken
    // reads it; empty when there is none.
    QByteArray note() const;

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace Platform
