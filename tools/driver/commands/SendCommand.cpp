/*
 * Uploads the paths given on the command line through an UploadTask, run by SendReceiveSupport,
 * which shows the progress and the final line. SendOption answers the task's questions with fixed
 * values, apart from the API address taken from the context. When the key is posted, the callback
 * prints it on standard output and flushes it. A script can then read it while the transfer goes
 * on.
 */
#include "Commands.h"

#include "DriverContext.h"
#include "SendReceiveSupport.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/UploadTask.h"

#include <cstdio>

namespace {

// What a send asks of the application, answered from the driver's options.
class SendOption : public Velkaro::UploadTask::Option
{
public:
    explicit SendOption(const DriverContext& context) : m_context(context) {}

    std::string apiUrl() const override { return m_context.apiUrl(); }
    std::string pushId() const override { return std::string(); }
    std::wstring profileName() const override { return L"parcelora-cli"; }
    bool parallelTransfer() const override { return true; }
    int timeout() const override { return 0; }
    int secure() const override { return 0; }
    std::string region() const override { return std::string(); }
    bool watch() const override { return true; }

private:
    // Held by reference, so the context must outlive the option; here both live for the whole of
    // sendCommand.
    const DriverContext& m_context;
};

} // namespace

// send [--mode direct|upload|hybrid] PATH...: prints "KEY <key>" as soon as
// the key is known, then waits for the receiver, and "sent ..." at the end.
int sendCommand(DriverContext& context, const std::vector<std::string>& args)
{
    // Without --mode, the send is direct.
    int mode = Velkaro::TransferTask::MODE_DIRECT;
    std::vector<std::wstring> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // "--mode" as the last word has no value and is taken as a path.
        if (args[i] == "--mode" && i + 1 < args.size()) {
            const std::string& name = args[++i];
            if (name == "direct")
                mode = Velkaro::TransferTask::MODE_DIRECT;
            else if (name == "upload")
                mode = Velkaro::TransferTask::MODE_UPLOAD;
            else if (name == "hybrid")
                mode = Velkaro::TransferTask::MODE_HYBRID;
            else {
                std::fprintf(stderr, "unknown mode %s\n", name.c_str());
                return 2;
            }
        } else {
            paths.push_back(Velkaro::fromUtf8(args[i]));
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "usage: send [--mode direct|upload|hybrid] PATH...\n");
        return 2;
    }

    SendOption option(context);
    Velkaro::UploadTask task(paths, mode, std::wstring());
    SendReceiveSupport support(context, SendReceiveSupport::Direction::Send);
    return support.run(task, &option, [&task, mode] {
        const auto key =
            boost::any_cast<std::wstring>(task.getValue(Velkaro::TransferTask::VALUE_KEY));
        std::printf("KEY %s\n", Velkaro::toUtf8(key).c_str());
        std::fflush(stdout);
        // The note goes to standard error, so standard output carries only the KEY line and the
        // result.
        if (mode != Velkaro::TransferTask::MODE_UPLOAD)
            std::fprintf(stderr, "waiting for the receiver to enter the key\n");
    });
}
