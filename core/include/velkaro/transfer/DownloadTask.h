#pragma once

#include "velkaro/transfer/ReceiveFolder.h"
#include "velkaro/transfer/ReceiveNaming.h"
#include "velkaro/transfer/TemporaryRecords.h"
#include "velkaro/transfer/TransferTask.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velkaro {

// Receives the files of a key into the download folder: looks the key up
// ("key/search") and runs the transfer as the receiving side. Every file is
// written into a temporary file beside its destination and moved to its
// final name when complete, so a download that was cut off resumes from the
// temporary file's length in a later run of the same file (same key, same
// sender's size and time; see TemporaryRecords). An existing file with the
// sender's size and modification time is taken as received, where it is;
// name conflicts get numbered names. A later run counts the files an earlier
// one put in place as received, under the names they took.
//
// Other downloads may write into the same folder at the same time, in this
// process or another. A name is claimed when its file is made: a temporary
// file is only ever created anew (never opened and emptied), one that is
// there already is another download's and the file takes the next numbered
// name; a file is placed only where nothing is. Only the files this download
// made (or, holding the key's record, an earlier run of it made) are ever
// written, cut back, moved or removed.
//
// Names come from the transfer server and the peer: every file operation
// goes through ReceiveFolder, below the download folder whatever the names
// contain, and never through a symbolic link in it.
class DownloadTask : public TransferTask
{
public:
    enum DownloadCode
    {
        ERROR_NO_EXIST_KEY = (ERROR << 8) | 20,
        ERROR_FILE_NO_DOWNLOAD_PATH = (ERROR << 8) | 21,
        ERROR_FILE_NO_DISK_SPACE = (ERROR << 8) | 22,
        ERROR_LINK_SHARING_KEY = (ERROR << 8) | 24,
        // A file found every numbered name taken, or its name longer than
        // the system takes (its placeError is then ENAMETOOLONG); it is not
        // written.
        ERROR_FILE_NO_FREE_NAME = (ERROR << 8) | 25,
        // What arrives of files cut off now cannot be resumed later, as
        // the param (a std::string*) says why; posted once.
        PREPARING_NO_RESUME = (PREPARING << 8) | 16,
    };

    enum DownloadValueKey
    {
        VALUE_TERMS_URL = 4096,
    };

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
    void onFileEnd(FileState& file) override;
    bool heldFacts(const FileState& file, std::uint64_t& size, int& time) const override;
    void cutBack(FileState& file, std::uint64_t kept) override;
    bool roundsCanComplete() const override;
    bool waitsOnReceiver() const override;

    bool ensureDownloadFolder() const;
    void prepareFiles();
    bool excluded(const std::wstring& name) const;
    // Whether what arrives of a file cut off is kept for a later download to
    // go on from; when not, it goes at the end of the task.
    virtual bool keepsUnfinishedFiles() const { return true; }

    std::wstring destinationFolder;
    bool renameOnConflict = true;
    bool skipIdentical = true;
    std::wstring optionFolder = L"/tmp";
    bool keepFileTime = true;
    std::string termsUrl;
    std::vector<std::wstring> names;
    std::wstring pattern;

private:
    // With the files' lock held: the file gets no name (error: EEXIST, every
    // numbered one is taken; ENAMETOOLONG, the name is longer than the
    // system takes): nothing of it is written, and the task ends in an error.
    void leaveUnnamed(FileState& file, int error = EEXIST);

    // Takes the key's record for the folder once the download has files;
    // says so once when what arrives could not be resumed later.
    void takeRecord();
    // With the files' lock held: what the record says: every temporary file
    // of this download (only those made when madeOnly), those of an earlier
    // run still there, and (withPlaced) the files put in place.
    std::string recordText(bool madeOnly, bool withPlaced) const;
    // With the files' lock held: adds to text what the record names of
    // files that earlier runs left and this list does not name, while they
    // are still there.
    void addEarlierLeftovers(std::string& text) const;
    // With the files' lock held: writes the record.
    void storeRecord();
    // At the end: the record keeps what is left to go on from (nothing once
    // complete), or goes; without one, what arrived of files cut off goes.
    void finishRecord(bool complete);
    // What arrives of files cut off now cannot be resumed later, as why
    // says; only the first cause counts. tellNoResume posts it, once (never
    // with the files' lock held).
    void noResume(const std::string& why);
    void tellNoResume();
    std::string recordWriteFailure() const;
    enum class HeldBytes
    {
        // This download's: it goes on from them.
        Own,
        // Of another version of the file, gone now.
        Dropped,
        // Someone else's: left alone.
        Foreign,
        // Not known: a cancel gave up the read that proves them. They stay
        // as they are, and so does their note.
        Undecided,
    };
    // Bytes at the temporary file name of file that this run did not write:
    // this download's when its record names the very file there (as far as
    // its bytes agree, see ReceiveFolder::written) with the sender's size and
    // time, dropped when it names it for another version.
    HeldBytes judgeHeldBytes(const FileState& file, const std::string& name);
    // With the files' lock held: the note of a file that an earlier run of
    // the download put in place, when it is of file's size and time.
    const TemporaryRecords::Placed* placedNote(const FileState& file) const;
    // With the files' lock held: whether file is still to be prepared (new
    // from an answer, and not left without a name).
    bool awaitsPreparing(const FileState& file) const;
    // With the files' lock held: the note of where an earlier run put file
    // in place, when preparing file would take it up from there (see
    // adoptPlaced): the one choice that proveEarlierFiles reads ahead for.
    const TemporaryRecords::Placed* placedToTakeUp(const FileState& file) const;
    // With the files' lock held: the file as an earlier run of the download
    // put it in place, when it is still there as it was; or, where that run
    // was killed between claiming the name by an empty file and moving the
    // file over it, once that move is completed (see adoptClaimed).
    bool adoptPlaced(FileState& file);
    // With the files' lock held: completes the move into place that an
    // earlier run was killed in, where placed says the file was to be put.
    bool adoptClaimed(FileState& file, const TemporaryRecords::Placed& placed);
    // Reads back, without the files' lock, whatever files of an earlier run
    // the files not prepared yet may take up, so that preparing them finds
    // them judged. False when a cancel gave the reading up.
    bool proveEarlierFiles();

    // The transports' open of a received file (see Transfer::FileOpener):
    // beneath the folder, and a file made anew claims its name; one there
    // already makes the file take the next numbered name. What its bytes
    // show is noted in the record as they are written.
    bool openReceived(std::string& path, WideFile::Mode mode, WideFile& file, WriteWatch& watch);
    // Makes the temporary file name as this download's, creating its
    // folders; moves the file to the next free name while it is taken.
    // Returns the descriptor (name then holds the name used), or -1.
    int claimTemporary(std::string& name);

    // Existing files taken as received that the transfer server's answer
    // does not count as whole stay as they are; their downloads get files of
    // their own.
    void releaseRefusedFiles(TransferInfo& info);
    // Every file to be written is whole at its name (or is the user's own
    // file, taken as received).
    bool allFilesPlaced() const;
    // Moves a whole temporary file (named temp) to its name (or the next
    // free one when something appeared there) and sets its time; false when
    // the file is not whole or cannot be moved. whole: what was noted of all
    // its bytes.
    bool placeFile(FileState& file, const std::string& temp, const NotedFile& whole);
    // The modification time a file put in place gets: the sender's, when
    // kept and known; 0 for the time of placing.
    int keptTime(const FileState& file) const;
    // The times a file put in place gets (see keptTime): true for the
    // sender's, false for the time of placing.
    bool placedTimes(const FileState& file, struct timespec times[2]) const;
    // Ends a file held whole since an earlier run without asking for its
    // (empty) rest, where this side asks for the files; false where it
    // serves them.
    bool endHeldFile(Transfer& transport, const std::string& url, const FileState& file);
    // Notes in the record at once that the file is (or is about to be) put
    // in place at its name, unless that is the name noted already; returns
    // the name noted. whole: what was noted of all its bytes, until it is in
    // place.
    std::string notePlaced(const FileState& file, const std::string& noted, const NotedFile& whole);
    // Notes in the record, and keeps for its stores until the move is over,
    // that the name of the sender's file senderName is claimed for the
    // temporary file temp (see ReceiveFolder::Claiming).
    void noteClaim(const std::string& senderName, const std::string& temp, const std::string& name,
                   const ReceiveFolder::Facts* made);
    // Notes why a whole file cannot be moved to its name.
    static void notPlaced(FileState& file, int error);
    // placeFile, and what goes with a file in place: its record goes. False
    // while the file is not in place.
    bool putInPlace(FileState& file);
    // TransferTask's exchange, which looks at what the folder holds of every
    // file (see heldFacts).
    std::string exchangeHeld(TransferInfo& info, const char* state);
    // At the start of a round: whole files that could not be moved to their
    // names are tried again, once each. A round with nothing else to move
    // (onlyWaiting) tries them again after every pause for as long as a
    // transport retries a file, or until the task is canceled.
    void placeWaitingFiles(bool onlyWaiting);

    ReceiveFolder m_receiveFolder;
    // The folders looked at by one exchange (with the files' lock).
    mutable ReceiveFolder::Looks m_looks;
    // The folder's path in the system's form, ending in "/": the start of
    // every path the transports are given.
    std::string m_prefix;
    TemporaryRecords m_records;
    ReceiveNaming m_naming{m_receiveFolder, m_records};
    bool m_recordTaken = false;
    // The record lacks names given out since it was written.
    bool m_recordStale = false;
    // A cancel cut preparing the files short: files of the record may not
    // have been judged (the worker's own).
    bool m_preparingCut = false;
    // Why what arrives cannot be resumed later (see PREPARING_NO_RESUME);
    // guarded by its mutex until told, never changed afterwards.
    std::mutex m_noResumeMutex;
    std::string m_noResume;
    bool m_noResumeTold = false;
    // Files that existed with the sender's size and time: taken as received
    // where they are.
    std::set<FileState*> m_adopted;
    // Files left without a name.
    std::set<FileState*> m_unnamed;
    // Files that ended but could not be put in place, and since when some
    // have been waiting (with the files' lock). Each with the name its
    // placement is noted under in the record (see notePlaced) and how many
    // times the record had been written whole when it was noted.
    struct Unplaced
    {
        std::string noted;
        std::uint64_t stores = 0;
    };
    std::unordered_map<FileState*, Unplaced> m_unplaced;
    std::chrono::steady_clock::time_point m_unplacedSince;
    // How many times the record was written whole (with the files' lock).
    std::uint64_t m_recordStores = 0;
    // Taken shared by a note in the record (a file's stretch, a file made,
    // put in place or a name claimed), alone by a store of the whole
    // record: a note never lands between the record's text and its store,
    // which would lose it. The parts note their stretches without
    // the files' lock, and so without waiting on each other.
    std::shared_mutex m_recordWrite;
    // Names claimed for files being moved into place, by the sender's name
    // (see noteClaim): every store of the record notes them again.
    mutable std::mutex m_claimsMutex;
    std::unordered_map<std::string, TemporaryRecords::Claim> m_claims;
};

} // namespace Velkaro
