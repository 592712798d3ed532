#include "Commands.h"

#include "DriverContext.h"
#include "SendReceiveSupport.h"

#include "velkaro/DownloadTask.h"
#include "velkaro/TextCodec.h"

#include <cstdio>
#include <filesystem>

namespace {

// What a receive asks of the application: the folder from the command line,
// numbered names on conflicts, identical files kept, the sender's file times.
class ReceiveOption : public Velkaro::DownloadTask::Option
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

private:
    const DriverContext& m_context;
    std::wstring m_folder;
};

} // namespace

// receive KEY [--dir DIR]: the files of the key go into DIR (default: the
// current folder).
int receiveCommand(DriverContext& context, const std::vector<std::string>& args)
{
    std::string key;
    std::string folder;
    bool wellFormed = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dir" && i + 1 < args.size())
            folder = args[++i];
        else if (key.empty())
            key = args[i];
        else
            wellFormed = false;
    }
    if (key.empty() || !wellFormed) {
        std::fprintf(stderr, "usage: receive KEY [--dir DIR]\n");
        return 2;
    }
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::current_path(error).string();
    }

    DeviceCredential credential;
    context.credentials().load(credential);
    ReceiveOption option(context, Velkaro::fromUtf8(folder));
    Velkaro::DownloadTask task(Velkaro::fromUtf8(key), std::wstring());
    task.setCredential(&credential);
    task.setOption(&option);
    SendReceiveSupport support(context, credential);
    return support.run(task);
}
