#pragma once

#include "velkaro/rest/AuthBaseTask.h"
#include "velkaro/transfer/FilePath.h"
#include "velkaro/transfer/NotedFile.h"
#include "velkaro/transfer/SourceFacts.h"
#include "velkaro/transfer/TransferInfo.h"
#include "velkaro/transport/Transfer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Velkaro {

// The sequence that sending and receiving share: the subclass obtains the
// key, then both sides exchange their state with the transfer server named
// for the key and move the bytes with the transport that its answer selects,
// round after round until the server says "complete", "cancel" or "fail".
// Every file has one FileState, reported with each of its events. The local
// HTTP server runs for the whole task, so the peer can reach this machine.
class TransferTask : public AuthBaseTask
{
public:
    enum Mode
    {
        MODE_UNKNOWN = 0,
        MODE_DIRECT = 1,
        MODE_UPLOAD = 2,
        MODE_HYBRID = 3,
    };

    enum TransferCode
    {
        ERROR_FILE_NETWORK = (ERROR << 8) | 10,
        ERROR_FILE_WRONG_PROTOCOL = (ERROR << 8) | 11,
        ERROR_FILE_BY_PEER = (ERROR << 8) | 12,
        PREPARING_REQUEST_KEY = (PREPARING << 8) | 10,
        PREPARING_UPDATED_KEY = (PREPARING << 8) | 11,
        PREPARING_REQUEST_MODE = (PREPARING << 8) | 12,
        PREPARING_UPDATED_MODE = (PREPARING << 8) | 13,
        PREPARING_UPDATED_FILE_LIST = (PREPARING << 8) | 14,
        PREPARING_WAIT_NETWORK = (PREPARING << 8) | 15,
        TRANSFERRING_ACTIVE = (TRANSFERRING << 8) | 1,
        TRANSFERRING_PASSIVE = (TRANSFERRING << 8) | 2,
        TRANSFERRING_SERVER = (TRANSFERRING << 8) | 3,
        TRANSFERRING_START_NEW_FILE = (TRANSFERRING << 8) | 4,
        TRANSFERRING_END_FILE = (TRANSFERRING << 8) | 5,
        TRANSFERRING_RESUME = (TRANSFERRING << 8) | 6,
        TRANSFERRING_PAUSE = (TRANSFERRING << 8) | 7,
    };

    // Result keys of getValue and getValueAddress.
    enum ValueKey
    {
        VALUE_KEY = 256,
        VALUE_FILE_STATES = 257,
        VALUE_PEER_DEVICE_ID = 258,
        VALUE_EXPIRES_TIME = 259,
        VALUE_MODE = 260,
    };

    // While the direct route of a hybrid transfer moves bytes, the server
    // route is held to this rate so that it yields.
    static constexpr std::uint64_t ServerRouteLimitWhileDirect = 102400;

    // One file of the transfer. The object keeps its address for the life of
    // the task; the application identifies a file by it.
    struct FileState
    {
        // As exchanged with the transfer server: "/"-separated relative path.
        std::wstring name;
        // The source when sending, the destination when receiving.
        FilePath path;
        std::uint64_t size = 0;
        // The highest offset a transport reported; written on transport
        // threads while the application reads it.
        std::atomic<std::uint64_t> doneBytes{0};
        // doneBytes as it was when the latest start (or resume) and the
        // latest stop of the file were posted: a listener hears of them
        // later, when the next attempt may have moved the bytes on.
        std::atomic<std::uint64_t> startedAt{0};
        std::atomic<std::uint64_t> stoppedAt{0};
        // Not to be written; counts as complete and raises no events.
        bool skip = false;
        // Modification time, seconds since 1970.
        int time = 0;
        // Set only for an item sent from a reader instead of a file.
        Reader reader;
        // How a download names its temporary file (see
        // ReceiveNaming::temporaryPath): none, or one derived from path, so
        // that a long list holds each path once.
        enum class Temporary : unsigned char
        {
            None,
            Suffixed,
            Hashed,
        };
        Temporary temporary = Temporary::None;
        // Receiving: the file moved into place (or an earlier run's, taken
        // over), and what was noted of its bytes; unknown until then.
        NotedFile placed;
        bool started = false;
        bool ended = false;
        // Sending: the source as the exchanges announced it until the peer
        // had the list, and as they report it from then on; it must look the
        // same until its last byte went.
        SourceFacts announced;
        // Why the file is not whole where it belongs although its bytes may
        // all have come: its last answer was refused, it cannot be moved
        // into place or its temporary file cannot be made (placeError then
        // holds the system's error number), or it is not the file that was
        // announced: its source changed on the sender's side. Read by the
        // application while transport threads write it.
        enum class Failure : unsigned char
        {
            None,
            Refused,
            NotPlaced,
            NotCreated,
            Changed,
        };
        std::atomic<Failure> failure{Failure::None};
        // Also why a receive gave the file no name (it is then skipped, with
        // an empty path).
        std::atomic<int> placeError{0};

        bool isComplete() const
        {
            return skip || (failure.load() == Failure::None && doneBytes.load() >= size);
        }
    };

    class Option : public AuthBaseTask::Option
    {
    public:
        virtual bool parallelTransfer() const = 0;

    protected:
        ~Option() = default;
    };

    ~TransferTask() override;

    const char* codeName(int code) const override;
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;
    void setOption(const BaseTask::Option* option) override;
    void start() override;
    void cancel() override;

    static std::uint64_t roundToLeadingDigit(std::uint64_t value);

protected:
    TransferTask();
    // Over a primary record that the caller owns.
    explicit TransferTask(TransferInfo* primary);

    void run() override;
    int request() override;
    void onEvent(int type, int code) override;

    // Creates or looks up the key; the HTTP status (200 = go on).
    virtual int requestKey() = 0;
    virtual std::string exchangeState(TransferInfo& info, const char* state);
    // One whole transfer over one record.
    virtual bool transfer(TransferInfo& info);
    // The transfer over both records (hybrid).
    virtual bool transferPair(TransferInfo& primary, TransferInfo& direct) = 0;
    virtual std::string stateUrl() const = 0;
    virtual bool transferFile(Transfer& transport, const std::string& url, FileState& file,
                              std::uint64_t offset) = 0;
    // Exactly once per file each. onFileStart is called with the file list
    // locked; onFileEnd without it (a rename may take a while on some drives),
    // after the file was marked ended and before its end event is posted.
    virtual void onFileStart(FileState& file);
    virtual void onFileEnd(FileState& file);
    // Without the file list locked, each time a file's bytes stop before its
    // last one, before the pause event is posted.
    virtual void onFileStopped(FileState& file);
    // With the file list locked: a receiving task's size and time of what it
    // holds of file (what the exchange reports), true when it answers for the
    // file; a sending task's files are looked at where they are.
    virtual bool heldFacts(const FileState& file, std::uint64_t& size, int& time) const;
    // With the file list locked: the file's answer was refused; what it holds
    // beyond kept bytes goes.
    virtual void cutBack(FileState& file, std::uint64_t kept);
    // Whether another round may still complete the transfer.
    virtual bool roundsCanComplete() const;
    // Asked of a round that begins with every byte at the receiver: whether
    // it only waits for the receiver to finish what it holds whole, which
    // makes it none of the retries.
    virtual bool waitsOnReceiver() const;

    void onTransferEvent(TransferInfo* info, const std::string& url, std::uint64_t offset,
                         std::uint64_t size, Transfer::EventType type);
    bool runTransport(TransferInfo& info);
    bool allFilesComplete() const;
    // With the file list locked: file is not the file that was announced, so
    // the transfer cannot complete. True the first time only.
    bool markChanged(FileState& file);
    bool anyFileChanged() const { return m_fileChanged.load(); }

    // fileStates and the fields of the FileStates other than doneBytes are
    // guarded by this lock: transport threads and the two
    // threads of a hybrid race use them at once. Never held while posting.
    std::mutex& filesMutex() const { return m_filesMutex; }
    // With the files' lock held: how many entries the last answer with files
    // named otherwise than an earlier answer did at the same position (such
    // an entry keeps the name and facts it had).
    std::size_t renamedEntries() const { return m_renamedEntries; }

    Mode mode = MODE_UNKNOWN;
    std::wstring key;
    std::string peerDeviceId;
    std::string server;
    // When the key expires, in seconds since 1970 (also after 2038).
    std::int64_t expiresTime = 0;
    bool parallelTransfer = true;
    // In the order of the file list of each record's last answer: a record's
    // file at a position is the entry at that position.
    std::vector<FileState*> fileStates;
    TransferInfo ownPrimaryInfo;
    TransferInfo directInfo;
    TransferInfo* primaryInfo;
    std::atomic<bool> fileListPosted{false};

private:
    // With the file list locked: the file's answer was refused; only the
    // bytes before kept count.
    void refuse(FileState& file, std::uint64_t kept);
    void postFileList();
    // With the file list locked: until no onFileEnd runs.
    void waitForFileEnds(std::unique_lock<std::mutex>& lock);
    // Makes the transfer server hear "cancel" from a canceled record that
    // has not said so yet; true when the server answers that the transfer
    // completed all the same.
    bool confirmCancel(TransferInfo& info);
    void reportTransfer(int code);

    mutable std::mutex m_filesMutex;
    // Entries that left the list; the application may still hold them.
    std::vector<FileState*> m_retiredStates;
    // Files whose onFileEnd runs now; the exchanges report what is on disk,
    // so they wait for these to finish.
    int m_filesEnding = 0;
    std::size_t m_renamedEntries = 0;
    std::atomic<bool> m_fileChanged{false};
    std::condition_variable m_filesEnded;
    // The list as the file-list event handed it out: later answers change
    // fileStates, never this copy, which the application may read at will.
    std::vector<FileState*> m_postedFileList;
};

} // namespace Velkaro
