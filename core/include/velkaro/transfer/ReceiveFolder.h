#pragma once

#include "velkaro/transfer/FileIdentity.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velkaro {

// The download folder as one download uses it: every file operation of the
// download goes through here. A name is resolved beneath the folder without
// following a symbolic link in any of its parts, so that no name given by a
// sender, and no folder swapped for a link meanwhile, reaches outside it; the
// folder itself may be a link. Names are relative, "/" separated, in the
// system's form.
//
// The folder knows which files the download made (or took over from its
// record): by their identity, not by name, since a name may lead to another
// download's file by now. Only those are written to again, cut back, moved
// into place or removed. A file an earlier run made is taken over only when
// its bytes agree with what that run noted of them: the identity alone says
// too little where a removed file's number comes back, or a file system
// numbers its files anew at each mount.
class ReceiveFolder
{
public:
    // What a regular file holds.
    struct Facts
    {
        std::uint64_t size = 0;
        int time = 0;
        std::int64_t timeNs = 0;
        FileIdentity identity;
    };

    ReceiveFolder() = default;
    ~ReceiveFolder();
    ReceiveFolder(const ReceiveFolder&) = delete;
    ReceiveFolder& operator=(const ReceiveFolder&) = delete;

    // Opens the folder at path (links followed); false when it is no
    // folder.
    bool open(const std::string& path);
    // The folder's path with every link resolved.
    const std::string& canonicalPath() const { return m_canonical; }

    // Makes the file name anew, and the missing folders of its name, as this
    // download's: a descriptor for writing, or -1 with errno (EEXIST: a file
    // is there; ELOOP or ENOTDIR: a link or a file stands where a folder of
    // the name should be).
    int create(const std::string& name, FileIdentity* identity = nullptr);
    // Opens for writing the file this download made at name; -1 when it has
    // none there (ESTALE: another file stands there now).
    int openOwn(const std::string& name) const;
    // Whether the file this download made is at name, and what it holds.
    bool ownFacts(const std::string& name, Facts& facts) const;
    // The file this download made at name (not looked at on disk).
    std::optional<FileIdentity> made(const std::string& name) const;
    // Cuts what the file this download made at name holds beyond length;
    // false when it cannot (nothing of another file is ever cut).
    bool cutBack(const std::string& name, std::uint64_t length);
    // Removes the file this download made at name, if it is still there.
    void removeOwn(const std::string& name);
    // The file this download made at name stays where it is, no longer
    // written, cut or removed by it.
    void release(const std::string& name) const;
    // The names of the files this download made that are still its own.
    std::vector<std::string> ownNames() const;
    // What the bytes of the file identified show now; false when it is not
    // at name.
    bool mark(const std::string& name, const FileIdentity& identity, ContentMark& mark) const;
    // How much of the file at name an earlier run of the download wrote, by
    // what it noted: the file it made and what its bytes showed. All of it
    // when the file system tells files apart and it is the very file made;
    // else up to the length marked, when the bytes there agree with the
    // mark: what came after the mark is nobody's word. None when the file
    // there is not that one, as far as can be told (or cannot be told).
    std::optional<std::uint64_t> written(const std::string& name, const FileIdentity& made,
                                         const ContentMark& mark, Facts& facts) const;
    // Takes the file at name as this download's when an earlier run of it
    // wrote it (see written), keeping only the bytes vouched for.
    bool adopt(const std::string& name, const FileIdentity& made, const ContentMark& mark);

    // Moves the file this download made at from to the name to, when it
    // holds size bytes: never over what is there unless replace; then gives
    // it times, when there are any. 0, NotWhole, or the system's error
    // (EEXIST: something is at to; ENOENT: the download has no file at
    // from). held: what the file held as it was looked at before the move.
    static constexpr int NotWhole = -1;
    int place(const std::string& from, const std::string& to, std::uint64_t size, Facts& held,
              bool replace, const struct timespec* times = nullptr);
    // Whether the file identified (one this download made) is at name, and
    // what it holds.
    bool isAt(const std::string& name, const FileIdentity& identity, Facts& facts) const;
    // Gives the file identified (one this download made) at name the times;
    // false when it is not there.
    bool setTimes(const std::string& name, const FileIdentity& identity,
                  const struct timespec times[2]) const;

    // Facts of the regular file at name; false when there is none.
    bool facts(const std::string& name, Facts& facts) const;
    // Whether anything is at name, or a link or file blocks a folder of it.
    bool exists(const std::string& name) const;
    // Whether name is one that a download gives its files: relative, and
    // no part of it empty, "." or "..".
    static bool isPlainName(const std::string& name);
    // Whether the first parts of name, up to the folder part of length
    // prefix (a position just after a "/"), are all folders and no links;
    // false with errno (ENOTDIR or ELOOP: a file or a link stands in the
    // way; ENAMETOOLONG: the name is longer than the system takes).
    bool isFolderPath(const std::string& name, std::size_t prefix) const;

    // For tests: identities as a file system shows them that numbers its
    // files anew at each mount, or keeps no birth times. Set while no
    // download runs; empty: as read.
    static void setIdentityView(std::function<void(FileIdentity&)> view);

private:
    // The folder holding name's last part (left in leaf), opened beneath the
    // folder; -1 with errno. owned keeps a descriptor it opened.
    class Descriptor;
    int parentOf(const std::string& name, std::string& leaf, Descriptor& owned) const;
    bool makeFolders(const std::string& name) const;

    int m_fd = -1;
    std::string m_canonical;
    mutable std::mutex m_mutex;
    // Files this download made and still writes, by name.
    // (A file found replaced is forgotten by a mere look.)
    mutable std::unordered_map<std::string, FileIdentity> m_own;
};

} // namespace Velkaro
