#pragma once

#include "velkaro/transfer/NameSet.h"
#include "velkaro/transfer/TransferTask.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Velkaro {

class FolderListing;
class ReceiveFolder;
class TemporaryRecords;

// The names one download gives its files below its folder. Two entries of
// the download never share a file, nor is one's temporary file another's
// file; no file is named where another download's bytes wait to be gone on
// from; and a name that a conflict takes is the next free number of the
// name the sender gave ("name(N).ext", at most 99), in the folder the
// sender named or, where that is a file, a link or another entry's file,
// the next free numbered one. What is on disk is only looked at, never
// changed.
//
// Names are relative to the folder and "/" separated. The class takes no lock
// of its own: every call but the path helpers (relativeName, temporaryName,
// temporaryPath) is made with the files' lock of the download held.
class ReceiveNaming
{
public:
    using FileState = TransferTask::FileState;

    // What is on disk is looked up in folder; which temporary files an
    // earlier run of the download made, in records.
    ReceiveNaming(const ReceiveFolder& folder, const TemporaryRecords& records);

    // Names go below folder from now on. With renameOnConflict a file that
    // is there already keeps its name and a new one is numbered; without,
    // it is replaced (never another entry's file or another download's
    // bytes).
    void setFolder(const std::wstring& folder, bool renameOnConflict);
    // The folder as the paths of the files share it (see FilePath).
    const std::shared_ptr<const std::wstring>& sharedFolder() const { return m_folder; }

    // A path below the folder as a name relative to it, in UTF-8.
    std::string relativeName(const std::wstring& path) const;
    std::string relativeName(const FilePath& path) const;
    // The file's temporary file as a name below the folder (system form).
    std::string temporaryName(const FileState& file) const;
    // Where the bytes of file collect before it is complete; empty when they
    // go nowhere.
    static std::wstring temporaryPath(const FileState& file);

    // Whether name is given out to an entry already, as a path, a temporary
    // path or a folder.
    bool isReserved(const std::wstring& name) const;
    // Whether exactly name (UTF-8; a folder's ends in "/") is given out.
    bool isGivenOut(std::string_view name) const;

    // The name a file that the sender named senderName starts from: made fit
    // for use, in the folders that this download's files use for the
    // sender's (see the class comment). None when no numbered folder is free,
    // or when the name is longer than the system takes (tooLong, if given,
    // says which).
    std::optional<std::wstring> resolveName(const std::wstring& senderName,
                                            bool* tooLong = nullptr);
    // Gives file the name and its temporary name, numbered by the conflict
    // rule unless the name is kept (an identical file, or a file of this
    // download there already); false when no numbered name is free. What is
    // on disk is looked up in listing when there is one.
    bool assignPaths(FileState& file, std::wstring name, bool keepName, FolderListing* listing);
    // The file gives up the name it has (what is there stays as it is) and
    // is named by the conflict rule as a new file is; false when no
    // numbered name is free.
    bool nameAnew(FileState& file);
    // The first free one of the name the sender gave file and its numbered
    // names (in the folder the file has now), given out to it; empty when
    // none is free.
    std::wstring takeNumberedName(const FileState& file);

    // The file of files whose temporary file is named temporary; null when
    // none is.
    FileState* claimant(const std::string& temporary, const std::vector<FileState*>& files);
    // file found the name of its temporary file, temporary, taken as it
    // made it: it takes the next free name (see takeNumberedName) or, with
    // folderTaken (a folder of its name is a file or a link), that folder
    // takes the next free numbered name. Its new temporary name, or empty
    // when no name is free.
    std::string renumber(const std::string& temporary, FileState& file, bool folderTaken);

private:
    // Whether a file of this download cannot be named name: the name or its
    // temporary name is another entry's (see isReserved), a temporary file
    // that is not this download's is there, or, when existingCounts,
    // something is there already.
    bool isTaken(const std::wstring& name, bool existingCounts, FolderListing* listing) const;
    // folderPart ("a/b/") as this download's files use it; none when no
    // numbered name is free, or when tooLong is set (see resolveName).
    std::optional<std::wstring> resolveFolders(const std::wstring& folderPart, bool& tooLong);
    // The name file had before any number, in the folder it has now.
    std::wstring baseName(const FileState& file) const;
    std::wstring numberedName(const FileState& file) const;
    // Gives file name and its temporary name.
    void give(FileState& file, const std::wstring& name);

    const ReceiveFolder& m_receiveFolder;
    const TemporaryRecords& m_records;
    std::shared_ptr<const std::wstring> m_folder;
    bool m_renameOnConflict = true;
    // Names (UTF-8) given out, so that two entries never share a file;
    // folders end in "/". See isReserved.
    NameSet m_reserved;
    // The sender's folder parts and the folders used for them.
    std::unordered_map<std::wstring, std::wstring> m_folderNames;
    // Temporary names and their files, made when a claim first fails.
    std::unordered_map<std::string, FileState*> m_byTemporary;
    // Leftovers of an earlier run found held by something else, once said.
    mutable std::unordered_set<std::string> m_heldSaid;
};

} // namespace Velkaro
