#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace ParceloraTest {

// A folder on a FAT file system of its own: an image file mounted through
// FUSE, whose daemon runs as a child of the test. A FAT folder can neither
// refuse to replace on a rename nor take a second name by a link; and with
// its daemon stopped, the drive stops answering, as a stalled USB stick or a
// network share whose server went away: every look at it waits. The kernel
// keeps no names or attributes, so that each look asks the daemon. Resumed
// and unmounted when the object goes, whatever the test did.
class FatDrive
{
public:
    enum class Mount
    {
        ReadWrite,
        // Mounted read-only, as a locked card or a share offered read-only:
        // the drive's folder is there and refuses every write (EROFS).
        ReadOnly,
    };

    explicit FatDrive(const std::string& work, Mount mount = Mount::ReadWrite);
    ~FatDrive();
    FatDrive(const FatDrive&) = delete;
    FatDrive& operator=(const FatDrive&) = delete;

    const std::string& path() const { return m_path; }
    // Why there is no such drive here; empty where there is.
    const std::string& problem() const { return m_problem; }

    // The daemon stopped and resumed (SIGSTOP, SIGCONT).
    void stall();
    void resume();

private:
    std::string m_path;
    std::string m_problem;
    std::unique_ptr<ChildProcess> m_daemon;
};

} // namespace ParceloraTest
