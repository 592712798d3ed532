#pragma once

#include <sys/stat.h>

#include <string>

namespace Velkaro {

// The download folder as received names are used below it. Whatever a name
// makes or opens is resolved beneath the folder without following a
// symbolic link met on the way, so that no name given by a sender reaches
// outside it; the folder itself may be a link. Names are relative, "/"
// separated, in the system's form.
class ReceiveFolder
{
public:
    ReceiveFolder() = default;
    ~ReceiveFolder();
    ReceiveFolder(const ReceiveFolder&) = delete;
    ReceiveFolder& operator=(const ReceiveFolder&) = delete;

    // Opens the folder at path (links followed); false when it is no folder.
    bool open(const std::string& path);
    bool isOpen() const { return m_fd >= 0; }
    // The folder's path with every link resolved.
    const std::string& canonicalPath() const { return m_canonical; }

    // A descriptor of the file name opened with flags (O_CLOEXEC and
    // O_NOFOLLOW added; created files get ordinary permissions), or -1 with
    // errno: ELOOP or ENOTDIR when a link or a file stands where a folder of
    // the name should be, ENOENT when a folder of it is missing.
    int openFile(const std::string& name, int flags) const;
    // Makes the missing folders of name (not its last part); false when one
    // of them is there as something other than a folder of its own.
    bool makeFolders(const std::string& name) const;
    // Whether the first parts of name, up to the folder part of length
    // prefix (a position just after a "/"), are all folders and no links.
    bool isFolderPath(const std::string& name, std::size_t prefix) const;
    // Facts of name itself (a link there is not followed); false when
    // nothing is there.
    bool facts(const std::string& name, struct stat& facts) const;
    // Moves from to to without ever replacing what is at to: 0, or the
    // system's error (EEXIST: something is at to).
    int moveToFreeName(const std::string& from, const std::string& to) const;
    bool remove(const std::string& name) const;
    // Sets the times of name itself (a link there is not followed).
    void setTimes(const std::string& name, const struct timespec times[2]) const;

private:
    int m_fd = -1;
    std::string m_canonical;
};

} // namespace Velkaro
