#include "Commands.h"

#include "DriverContext.h"
#include "SendReceiveSupport.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/DownloadLinkSharingTask.h"
#include "velkaro/transfer/DownloadTask.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

// What a receive asks of the application: the folder from the command line,
// numbered names on conflicts, identical files kept, the sender's file times,
// what it notes of unfinished files in the data folder; a link-sharing
// download keeps the partner's values for this run only.
class ReceiveOption : public Velkaro::DownloadLinkSharingTask::Option
{
public:
    ReceiveOption(const DriverContext& context, std::wstring folder)
        : m_context(context), m_folder(std::move(folder))
    {
    }

    std::string apiUrl() const override { return m_context.apiUrl(); }
    std::string pushId() const override { return std::string(); }
    std::wstring profileName() const override { return L"parcelora-cli"; }
    bool parallelTransfer() const override { return true; }
    bool renameOnConflict() const override { return true; }
    bool skipIdentical() const override { return true; }
    bool keepFileTime() const override { return true; }
    std::wstring downloadFolder() const override { return m_folder; }
    std::wstring stateFolder() const override { return Velkaro::fromUtf8(m_context.dataDir); }

    void setValue(const char* name, const std::string& value) const override
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        m_values[name] = value;
    }
    std::string getValue(const char* name) const override
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        auto it = m_values.find(name);
        return it == m_values.end() ? std::string() : it->second;
    }

private:
    const DriverContext& m_context;
    std::wstring m_folder;
    mutable std::mutex m_valuesMutex;
    mutable std::map<std::string, std::string> m_values;
};

// A download by key that notes when the service names the key a link of the
// partner cloud, whose files only the link-sharing download can fetch.
class KeyDownloadTask : public Velkaro::DownloadTask
{
public:
    using DownloadTask::DownloadTask;
    ~KeyDownloadTask() override { stopAndJoin(); }

    bool isLinkSharingKey() const { return m_linkSharing.load(); }

protected:
    void onEvent(int type, int code) override
    {
        if (type == ERROR && code == ERROR_LINK_SHARING_KEY)
            m_linkSharing.store(true);
        DownloadTask::onEvent(type, code);
    }

private:
    std::atomic<bool> m_linkSharing{false};
};

} // namespace

// receive KEY [--dir DIR] [--partner-url URL]: the files of the key go into
// DIR (default: the current folder). A key of the partner cloud's link sharing
// is downloaded from the partner's server at URL (default: its production
// address).
int receiveCommand(DriverContext& context, const std::vector<std::string>& args)
{
    std::string key;
    std::string folder;
    std::string partnerUrl;
    bool wellFormed = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dir" && i + 1 < args.size())
            folder = args[++i];
        else if (args[i] == "--partner-url" && i + 1 < args.size())
            partnerUrl = args[++i];
        else if (key.empty())
            key = args[i];
        else
            wellFormed = false;
    }
    if (key.empty() || !wellFormed) {
        std::fprintf(stderr, "usage: receive KEY [--dir DIR] [--partner-url URL]\n");
        return 2;
    }
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::current_path(error).string();
    }

    ReceiveOption option(context, Velkaro::fromUtf8(folder));
    KeyDownloadTask task(Velkaro::fromUtf8(key), std::wstring());
    SendReceiveSupport support(context, SendReceiveSupport::Direction::Receive);
    support.setFolder(folder);
    // Such a key is fetched from the partner's server below.
    support.passOver(Velkaro::DownloadTask::ERROR_LINK_SHARING_KEY);
    const int result = support.run(task, &option);
    if (result == 0 || !task.isLinkSharingKey())
        return result;

    std::fprintf(stderr, "the key is a share link: downloading from the partner's server\n");
    if (!partnerUrl.empty())
        Velkaro::DownloadLinkSharingTask::setPartnerUrl(partnerUrl);
    Velkaro::DownloadLinkSharingTask linkTask(Velkaro::fromUtf8(key), std::wstring());
    // Loads the credential the first run stored.
    SendReceiveSupport linkSupport(context, SendReceiveSupport::Direction::Receive);
    linkSupport.setFolder(folder);
    return linkSupport.run(linkTask, &option);
}
