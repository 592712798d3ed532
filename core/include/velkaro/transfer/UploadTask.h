#pragma once

#include "velkaro/transfer/TransferTask.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Velkaro {

// Sends files: collects the files of the given paths and items, asks the API
// for a key ("key/create", or "key/update" for an existing key), uploads the
// key's thumbnail when the answer asks for one, and runs the transfer as the
// sending side. A hybrid key races the direct route against the server route
// and keeps the first that succeeds.
class UploadTask : public TransferTask
{
public:
    enum UploadCode
    {
        ERROR_NO_REQUEST = (ERROR << 8) | 20,
        ERROR_NO_EXIST_FILE = (ERROR << 8) | 21,
        // A file changed while it was sent (param: its FileState).
        ERROR_FILE_CHANGED = (ERROR << 8) | 22,
    };

    enum UploadValueKey
    {
        VALUE_LINK = 4096,
        VALUE_CREATED_TIME = 4097,
        VALUE_VALIDITY = 4098,
    };

    // An item to send under name: the file at path, or, with a reader, the
    // reader's bytes with the given size and time.
    struct Stream
    {
        std::wstring name;
        std::wstring path;
        std::uint64_t size = 0;
        int time = 0;
        Reader reader;
    };

    class Option : public TransferTask::Option
    {
    public:
        virtual int timeout() const = 0;
        virtual int secure() const = 0;
        virtual std::string region() const = 0;
        virtual bool watch() const = 0;

    protected:
        ~Option() = default;
    };

    using Bytes = std::vector<unsigned char>;

    // An empty key asks for a new key; another is updated. mode is a
    // TransferTask::Mode value.
    UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams, int mode,
               const Bytes& thumbnail, const std::wstring& key);
    // The same, taking over a list that may hold many thousand files.
    UploadTask(const std::vector<std::wstring>& paths, std::vector<Stream>&& streams, int mode,
               const Bytes& thumbnail, const std::wstring& key);
    UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams, int mode,
               const std::wstring& thumbnailPath, const std::wstring& key);
    UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams,
               const std::wstring& key, bool upload);
    UploadTask(const std::vector<std::wstring>& paths, int mode, const std::wstring& key);
    UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams, int mode,
               const std::wstring& key);
    UploadTask(const std::vector<std::wstring>& paths, int mode, const std::wstring& thumbnailPath,
               const std::wstring& key);
    UploadTask(const std::vector<std::wstring>& paths, int mode, const Bytes& thumbnail,
               const std::wstring& key);
    ~UploadTask() override;

    const char* codeName(int code) const override;
    boost::any getValue(int key) const override;
    const void* getValueAddress(int key) const override;
    void setOption(const BaseTask::Option* option) override;
    // Also ends a thumbnail upload that outlived the transfer.
    void cancel() override;
    void join() override;

protected:
    const char* taskName() const override;
    void onEvent(int type, int code) override;
    int requestKey() override;
    std::string exchangeState(TransferInfo& info, const char* state) override;
    bool transferPair(TransferInfo& primary, TransferInfo& direct) override;
    std::string stateUrl() const override;
    bool transferFile(Transfer& transport, const std::string& url, FileState& file,
                      std::uint64_t offset) override;
    void onFileStopped(FileState& file) override;

private:
    void scanPaths();
    void addFolder(const std::wstring& folder);
    void makeNamesUnique();
    // Asked as the last byte of a file goes, when it stops short, and before
    // each exchange for the files not whole yet: whether it is still what
    // was announced. A file that changed is reported once, and fails the
    // send.
    bool sourceUnchanged(FileState& file);

    std::vector<std::wstring> m_paths;
    std::vector<Stream> m_streams;
    int m_timeout = 0;
    int m_secure = 0;
    std::string m_region;
    bool m_watch = false;
    std::string m_link;
    int m_createdTime = 0;
    int m_validity = 0;
    Bytes m_thumbnail;
    std::thread m_thumbnailThread;
    std::atomic<bool> m_thumbnailCanceled{false};
};

} // namespace Velkaro
