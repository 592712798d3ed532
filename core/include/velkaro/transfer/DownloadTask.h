#pragma once

#include "velkaro/transfer/NameSet.h"
#include "velkaro/transfer/TemporaryRecords.h"
#include "velkaro/transfer/TransferTask.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace Velkaro {

class FolderListing;

// Receives the files of a key into the download folder: looks the key up
// ("key/search") and runs the transfer as the receiving side. Every file is
// written into a temporary file beside its destination and moved to its
// final name when complete, so a download that was cut off resumes from the
// temporary file's length in a later run of the same file (same key, same
// sender's size and time; see TemporaryRecords). A temporary file that holds
// another download's bytes is left as it is and the file takes another name.
// An existing file with the sender's size and modification time is taken as
// received; name conflicts get numbered names.
//
// Names come from the transfer server and the peer: they are only ever used
// below the download folder, whatever they contain.
class DownloadTask : public TransferTask
{
public:
    enum DownloadCode
    {
        ERROR_NO_EXIST_KEY = (ERROR << 8) | 20,
        ERROR_FILE_NO_DOWNLOAD_PATH = (ERROR << 8) | 21,
        ERROR_FILE_NO_DISK_SPACE = (ERROR << 8) | 22,
        ERROR_LINK_SHARING_KEY = (ERROR << 8) | 24,
    };

    enum DownloadValueKey
    {
        VALUE_TERMS_URL = 4096,
    };

    static constexpr const wchar_t* TemporarySuffix = L".parcelora";

    class Option : public TransferTask::Option
    {
    public:
        virtual bool renameOnConflict() const = 0;
        virtual bool skipIdentical() const = 0;
        virtual bool keepFileTime() const = 0;
        virtual std::wstring downloadFolder() const = 0;
        // The folder where the program keeps its own data: which download
        // each temporary file belongs to is noted below it. Empty: nothing
        // is noted, and no temporary file found in the download folder is
        // resumed.
        virtual std::wstring stateFolder() const = 0;

    protected:
        ~Option() = default;
    };

    // An empty folder means the option's download folder.
    DownloadTask(const std::wstring& key, const std::wstring& destinationFolder);
    // Writes only the named files and those whose whole name matches pattern.
    DownloadTask(const std::wstring& key, const std::vector<std::wstring>& names,
                 const std::wstring& pattern);
    ~DownloadTask() override;

    const char* codeName(int code) const override;
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;
    void setOption(const BaseTask::Option* option) override;

    // The folder the files go to.
    std::wstring folder() const;

    // A name from the transfer server made fit for use below a folder: "/"
    // separated parts with empty, "." and ".." parts left out, backslashes
    // and control characters replaced by "_", each part at most 255 bytes
    // long. Never absolute, never empty.
    static std::wstring safeRelativeName(const std::wstring& name);

protected:
    // Over a primary record that the caller owns.
    DownloadTask(TransferInfo* primary, const std::wstring& key,
                 const std::wstring& destinationFolder);

    int request() override;
    const char* taskName() const override;
    int requestKey() override;
    std::string exchangeState(TransferInfo& info, const char* state) override;
    bool transferPair(TransferInfo& primary, TransferInfo& direct) override;
    std::string stateUrl() const override;
    bool transferFile(Transfer& transport, const std::string& url, FileState& file,
                      std::uint64_t offset) override;
    void onFileStart(FileState& file) override;
    void onFileEnd(FileState& file) override;
    std::wstring temporaryPath(const FileState& file) const override;

    bool ensureDownloadFolder() const;
    // A temporary file this download removes takes its record along.
    void forgetTemporary(const std::wstring& temp) const { m_records.remove(temp); }
    void prepareFiles();
    bool excluded(const std::wstring& name) const;
    // A free name: characters that other systems refuse replaced, then
    // numbered "stem(N).ext" while taken says the name is in use.
    std::wstring uniqueFileName(const std::wstring& name,
                                const std::function<bool(const std::wstring&)>& taken) const;

    std::wstring destinationFolder;
    bool renameOnConflict = true;
    bool skipIdentical = true;
    std::wstring optionFolder = L"/tmp";
    bool keepFileTime = true;
    std::string termsUrl;
    std::vector<std::wstring> names;
    std::wstring pattern;

private:
    // Puts back existing files that were taken as received and not placed.
    void restoreAdoptedFiles();
    // With the files' lock held: whether name (below the folder) is given
    // out to an entry already, as a path or a temporary path.
    bool isReserved(const std::wstring& name) const;
    // With the files' lock held: whether a file of this download cannot be
    // named name: the name or its temporary name is another entry's (see
    // isReserved), a temporary file of another download is there, or, when
    // existingCounts, something is there already. What is on disk is looked
    // up in listing when there is one.
    bool isTaken(const std::wstring& name, bool existingCounts, FolderListing* listing) const;
    // The temporary file's record as this download writes it.
    TemporaryRecords::Source recordOf(const FileState& file) const;
    // Whether the bytes in file's temporary file are those of the sender's
    // file as it is now; if not, the temporary file and its record go, so
    // that the file starts over.
    bool keepsTemporaryBytes(const FileState& file, const std::wstring& temp) const;
    // With the files' lock held: the path and temporary path of a file named
    // name, numbered by the conflict rule unless the name is kept (an
    // identical file, or a name known to be free); what is on disk is looked
    // up in listing when there is one.
    void assignPaths(FileState& file, std::wstring name, bool keepName, FolderListing* listing);
    // A path below the folder as a name relative to it, in UTF-8.
    std::string relativeName(const std::wstring& path) const;
    // Existing files taken as received that the transfer server's answer
    // does not count as whole go back to their names untouched; their
    // downloads get files of their own.
    void releaseRefusedFiles(TransferInfo& info);
    // Every file to be written is whole at its name (or is the user's own
    // file, taken as received).
    bool allFilesPlaced() const;
    // Moves a whole temporary file to its name; false when the file is not
    // whole or cannot be moved.
    bool placeFile(FileState& file);
    // Notes why a whole file cannot be moved to its name.
    static void notPlaced(FileState& file, int error);
    // placeFile, and what goes with a file in place: its record goes, its
    // time is set. False while the file is not in place.
    bool putInPlace(FileState& file);
    // At the start of a round: whole files that could not be moved to their
    // names are tried again.
    void placeWaitingFiles();

    // The folder as the paths of the files share it (see FilePath); made anew
    // when the folder changes.
    std::shared_ptr<const std::wstring> sharedFolder();

    std::shared_ptr<const std::wstring> m_sharedFolder;
    TemporaryRecords m_records;
    // Names (relative, UTF-8) given out in this task, so that two entries of
    // one answer never share a file; see isReserved.
    NameSet m_reserved;
    // Files that existed with the right size and were renamed to their
    // temporary name to stand for the received file.
    std::set<FileState*> m_adopted;
    // Folders known to exist; touched only with the files' lock held.
    std::unordered_set<std::string> m_folders;
    // Files that ended but could not be put in place (with the files' lock).
    std::unordered_set<FileState*> m_unplaced;
};

} // namespace Velkaro
