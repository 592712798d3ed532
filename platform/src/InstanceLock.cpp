#include "platform/InstanceLock.h"

#include "platform/UserRuntimeDir.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

InstanceLock::InstanceLock(const QString& name)
    : m_path(UserRuntimeDir::entryPath(name + QStringLiteral(".lock")))
{
}

InstanceLock::~InstanceLock()
{
    unlock();
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return false;
    // Close-on-exec: programs this one starts must not inherit the lock.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    ::fchmod(fd, 0600);
    // A note left by an earlier holder (one that crashed, say) is not ours;
    // the lock holds without it should the file refuse to be cut.
    [[maybe_unused]] const int cleared = ::ftruncate(fd, 0);
    m_fd = fd;
    return true;
}

bool InstanceLock::setNote(const QByteArray& note)
{
    if (m_fd < 0 || note.size() > MaxNoteBytes)
        return false;
    // Written over the old one, then cut to length: a reader never finds the
    // file empty in between.
    const ssize_t written = ::pwrite(m_fd, note.constData(), static_cast<size_t>(note.size()), 0);
    return written == note.size() && ::ftruncate(m_fd, note.size()) == 0;
}

QByteArray InstanceLock::note() const
{
    if (m_path.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    return file.read(MaxNoteBytes);
}

void InstanceLock::unlock()
{
    if (m_fd < 0)
        return;
    // Let go of at once, even where another descriptor still shares the
    // open file (a child between its fork and its exec). The file stays:
    // removing it would let a third process lock a new file while a second
    // one still waits on the old one.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace Platform
