#pragma once

#include "velkaro/rest/DeviceCredential.h"
#include "velkaro/rest/ServerInfo.h"
#include "velkaro/transport/Transfer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Velkaro {

// One side's conversation with a transfer server about one key: each
// exchange reports the state this side is in and the files it holds, and the
// answer says which state both sides are to be in, the URL of every file and
// how the bytes move (actively or passively, directly or through the relay,
// in one stream or in parallel parts). The record creates the transport that
// the answer calls for.
//
// Used by one thread at a time; cancel, isCanceled and setSpeedLimit may come
// from any thread.
class TransferInfo : public ServerInfo
{
public:
    // The state words both sides and the server use.
    static constexpr const char* StateQuery = "query";
    static constexpr const char* StateTransfer = "transfer";
    static constexpr const char* StateComplete = "complete";
    static constexpr const char* StateCancel = "cancel";
    static constexpr const char* StateFail = "fail";
    static constexpr const char* StateWrongKey = "wrong_key";
    static constexpr const char* StateNoRequest = "no_request";

    // A file as the last answer described it.
    struct RemoteFile
    {
        std::wstring name;
        std::uint64_t size = 0;
        int time = 0;
        std::string url;
        // How many bytes the other side already has.
        std::uint64_t sent = 0;
        // This record saw the file end complete; later answers keep it.
        bool done = false;

        bool isComplete() const { return sent >= size && done; }
    };

    // A file as this side reports it.
    struct FileEntry
    {
        std::wstring name;
        std::uint64_t size = 0;
        int time = 0;
    };

    // The files this side reports, handed out one at a time, so that a long
    // list never lies whole beside the request text made of it.
    struct FileSource
    {
        std::size_t count = 0;
        std::function<void(std::size_t index, FileEntry& entry)> entry;
    };

    explicit TransferInfo(bool direct);
    ~TransferInfo() override;

    // One exchange at url (the server's base URL and "send" or "recv");
    // returns the answered state, or "fail" when there was no usable answer.
    std::string exchangeState(const std::string& url, const std::wstring& key, const char* state,
                              const std::vector<FileEntry>& files);
    virtual std::string exchangeFrom(const std::string& url, const std::wstring& key,
                                     const char* state, const FileSource& files);

    // The exchanges authorise with this credential's device id and password.
    void setTaskCredential(DeviceCredential* credential) { m_taskCredential = credential; }

    // Aborts the running exchange and the current transport. The record
    // stays canceled: its "cancel" to the server still goes out, in a short
    // time, and a later cancel ends that one too. Only a server that answers
    // it with "complete" (the transfer ended whole) takes the cancel back.
    void cancel();
    using ServerInfo::isCanceled;

    void setSpeedLimit(std::uint64_t bytesPerSecond);
    void setParallel(bool parallel) { m_parallelTransfer = parallel; }
    // Marks the remote file with this URL as seen complete by this record.
    void markFileDone(const std::string& url);
    // Remembers the server address of url, so that the next request asks
    // the server to avoid it.
    void addToBlackList(const std::string& url);

    Transfer* transport() const { return m_transport.get(); }
    bool hasTransport() const;
    // A copy of the files of the last answer that carried any.
    std::vector<RemoteFile> files() const;
    // What a transport needs of one of those files, by position: a long
    // list is walked without a copy of it whole.
    struct FileToMove
    {
        std::string url;
        std::uint64_t sent = 0;
        bool complete = false;
    };
    std::size_t fileCount() const;
    // One file of the last answer that carried any; false when index is past
    // the list.
    bool file(std::size_t index, RemoteFile& file) const;
    // False when index is past the list.
    bool fileToMove(std::size_t index, FileToMove& file) const;
    // Every file of the last answer that carried any is held whole where it
    // goes (by the receiver, or by the relay when this side uploads to it).
    bool allFilesHeld() const;
    // The position of the first file with this URL; false when none has it.
    bool findFile(const std::string& url, std::size_t& index) const;
    // The last exchange's answer carried a file list.
    bool answeredFiles() const { return m_answeredFiles; }
    // The last exchange's answer could not be taken as it was (a file size
    // that is no whole number from 0 to 2^63-1): the exchange answered "fail".
    bool isWrongProtocol() const { return m_wrongProtocol; }
    bool isDirect() const { return m_direct; }
    bool isParallel() const { return m_parallelTransfer; }
    int parallelNumber() const { return m_parallelNumber; }
    bool isRetryAllowed() const { return m_retryAllowed; }
    bool isPassive() const { return m_passive; }
    bool isServerRelay() const { return m_serverRelay; }
    bool isPeerFailed() const { return m_peerFailed; }
    const std::string& peerDeviceId() const { return m_peerDeviceId; }
    const std::string& networkType() const { return m_networkType; }
    std::uint64_t durationMs() const { return m_durationMs; }
    const std::set<std::string>& blackList() const { return m_blackList; }

    // The address part (host, and ":port" when the URL names one) of url;
    // empty when url does not parse or has no host.
    static std::string hostAndPort(const std::string& url);

protected:
    // Sleeps up to n retry seconds; false when the record was canceled.
    bool sleepSeconds(int n);
    // Up to three tries, stopping at a 2xx or 4xx answer or a cancel.
    int requestWithRetry(const std::string& url, Json::Value& request, Json::Value& response);
    // Replaces the transport (null drops it).
    void setTransport(std::unique_ptr<Transfer> transport);
    // For records that learn their files another way than by an exchange.
    void setAnsweredFiles(const std::vector<RemoteFile>& files);
    void clearAnsweredFiles() { m_answeredFiles = false; }
    DeviceCredential* taskCredential() const { return m_taskCredential; }

    std::string bodyText(const Json::Value& request) override;
    bool parseAnswer(const std::string& body, Json::Value& response) override;

private:
    // Files as one answer listed them: the names (UTF-8) and URLs in a few
    // large blocks, each file's facts beside them, so that a long list costs
    // a few allocations instead of several per file. A block never grows, so
    // what it holds stays where it is.
    struct StoredFile
    {
        // The name, then the URL, in a block of the list's text.
        std::uint32_t block = 0;
        std::uint32_t at = 0;
        std::uint32_t nameLength = 0;
        std::uint32_t urlLength = 0;
        std::uint64_t size = 0;
        std::uint64_t sent = 0;
        int time = 0;
        bool done = false;
    };
    struct FileList
    {
        // The first sharedBlocks blocks were taken over from an earlier list
        // that named the same files: they are never written again.
        std::vector<std::shared_ptr<std::string>> blocks;
        std::size_t sharedBlocks = 0;
        std::vector<StoredFile> files;
        // The first file's URL named the relay's address by placeholder.
        bool relayed = false;

        // url with the placeholder replaced by address, when there is one.
        void add(std::string_view name, std::string_view url, const std::string& address,
                 std::uint64_t size, int time, std::uint64_t sent);
        // Adds the file at index of earlier, when it has this name and URL
        // and every file before it here came from earlier too: an answer
        // that lists the same files again shares their text. False when not.
        bool addSame(const FileList& earlier, std::size_t index, std::string_view name,
                     std::string_view url, std::uint64_t size, int time, std::uint64_t sent);
        std::string_view name(const StoredFile& file) const;
        std::string_view url(const StoredFile& file) const;
        void clear();
    };

    // One file entry of an answer, added to list; false, with the reason,
    // when it cannot be believed (its size is no whole number from 0 to
    // 2^63-1).
    bool readFileEntry(const Json::Value& item, std::size_t index, FileList& list,
                       std::string& problem) const;
    // listed: the answer's files when it carried a list.
    void readAnswer(const char* state, const Json::Value& answer, FileList* listed);
    // With m_filesMutex held: the URL index of m_remoteFiles, and the
    // position of the first file with url in it.
    void indexFiles();
    bool lookUp(std::string_view url, std::size_t& index) const;
    // The time limit of one exchange, in whole seconds.
    static int holdSeconds();
    std::unique_ptr<Transfer> makeTransport() const;

    mutable std::mutex m_transportMutex;
    std::unique_ptr<Transfer> m_transport;
    // Guards remoteFiles: transport threads mark files done while the
    // record's own thread reads them.
    mutable std::mutex m_filesMutex;
    FileList m_remoteFiles;
    // Open addressing over m_remoteFiles by URL, at most half full: each
    // slot holds a position + 1, or 0 when free.
    std::vector<std::uint32_t> m_fileByUrl;
    bool m_answeredFiles = false;
    bool m_wrongProtocol = false;
    // While an exchange runs: the entries its body lists, and the files its
    // answer listed, read apart from the JSON tree (with the first entry
    // that could not be believed).
    bool m_exchanging = false;
    const FileSource* m_outgoing = nullptr;
    bool m_filesAside = false;
    FileList m_incoming;
    std::string m_incomingProblem;
    // The address of the running exchange's server, for the relay's URLs.
    std::string m_answerAddress;
    bool m_direct;
    bool m_parallelTransfer = true;
    int m_parallelNumber = 5;
    bool m_retryAllowed = true;
    bool m_passive = false;
    bool m_serverRelay = false;
    bool m_peerFailed = false;
    std::set<std::string> m_blackList;
    std::uint64_t m_speedLimit = 0;
    std::string m_networkType;
    std::string m_peerDeviceId;
    bool m_started = false;
    std::chrono::steady_clock::time_point m_startTime;
    std::uint64_t m_durationMs = 0;

    DeviceCredential* m_taskCredential = nullptr;
    // The exchanges authorise with the device alone: never a user or token.
    DeviceCredential m_deviceCredential;
    std::mutex m_sleepMutex;
    std::condition_variable m_sleepCond;
};

} // namespace Velkaro
