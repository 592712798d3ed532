/*
 * Turns the events of a send or a receive into what the user reads: progress and failure reasons
 * on standard error, the result line on standard output. run hands the task to m_run with a
 * callback that routes transfer events to showProgress and notes the first file that changed while
 * sent. The callback also calls onKey when the key is known and prints the file list. run installs
 * failureText as the task's failure text before it starts. showProgress keeps m_lastShown, the
 * bytes last reported per file, so percentages come about once per tenth of a file. failureText
 * ties a failure code to the key, folder or file it concerns.
 */
#include "SendReceiveSupport.h"

#include "DriverContext.h"
#include "FailureWords.h"
#include "TerminalText.h"

#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/DownloadTask.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

using Velkaro::TransferTask;
using FileState = TransferTask::FileState;

namespace {

// Below 1024 the exact count is given. Above it, the value is divided by 1024 until it is under
// 1024 or reaches TB, and is shown with one decimal. For example, 1536 gives "1.5 KB" and 5242880
// gives "5.0 MB".
std::string sizeInWords(std::uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The bound keeps the index inside units: a value past 1024 TB stays in TB.
    while (value >= 1024 && unit + 1 < sizeof(units) / sizeof(units[0])) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", value, units[unit]);
    return text;
}

std::string filesInWords(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::vector<FileState*> filesOf(const TransferTask& task)
{
    // boost::any_cast throws if the task's value is not a vector of FileState pointers.
    return boost::any_cast<std::vector<FileState*>>(task.getValue(TransferTask::VALUE_FILE_STATES));
}

std::uint64_t totalSize(const std::vector<FileState*>& files)
{
    std::uint64_t total = 0;
    for (const FileState* file : files)
        total += file->size;
    return total;
}

// Codes are matched by the name codeName gives them, and 0 never matches, so a missing first error
// is not taken for any named code.
bool isCode(const TransferTask& task, int code, const char* name)
{
    return code != 0 && std::strcmp(task.codeName(code), name) == 0;
}

// The system's words for an error number, as the end of a sentence.
std::string systemWords(int error)
{
    // For example, "No such file or directory" becomes "no such file or directory".
    std::string cause = std::strerror(error);
    if (!cause.empty())
        cause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(cause[0])));
    return cause;
}

// Why a file whose bytes may all have come is not whole where it belongs;
// empty when nothing says so.
std::string failureWords(const FileState& file)
{
    switch (file.failure.load()) {
    case FileState::Failure::Refused:
        return "the other side's answer was refused: it is not the file's " +
               sizeInWords(file.size);
    case FileState::Failure::NotPlaced:
        // EEXIST gets its own words; any other placeError goes through systemWords.
        if (file.placeError.load() == EEXIST)
            return "cannot be moved into place: the name and every numbered name (1 to 99) are "
                   "taken in the folder";
        return "cannot be moved into place: " + systemWords(file.placeError.load());
    case FileState::Failure::NotCreated:
        return "cannot be created in the folder: " + systemWords(file.placeError.load());
    case FileState::Failure::Changed:
        return "changed on the sender's side while it was sent";
    // None gives the empty string, which callers take as no cause of the file's own.
    case FileState::Failure::None:
        break;
    }
    return std::string();
}

// How far the file's bytes went when the event was posted.
std::uint64_t doneAt(int code, const FileState& file)
{
    // Start and resume report where the file began and a pause where it stopped; every other event
    // reports the running count.
    switch (code) {
    case TransferTask::TRANSFERRING_START_NEW_FILE:
    case TransferTask::TRANSFERRING_RESUME:
        return file.startedAt.load();
    case TransferTask::TRANSFERRING_PAUSE:
        return file.stoppedAt.load();
    default:
        return file.doneBytes.load();
    }
}

} // namespace

SendReceiveSupport::SendReceiveSupport(DriverContext& context, Direction direction)
    : m_context(context), m_direction(direction), m_run(context)
{
}

void SendReceiveSupport::showProgress(TransferTask& task, int code, const void* param)
{
    // A transfer event's param is read as a FileState; an event without one is ignored.
    const auto* file = static_cast<const FileState*>(param);
    if (!file)
        return;
    const std::string name = TerminalText::plain(Velkaro::toUtf8(file->name));
    const std::uint64_t done = doneAt(code, *file);
    const bool verbose = m_context.verbose;
    switch (code) {
    case TransferTask::TRANSFERRING_START_NEW_FILE:
    case TransferTask::TRANSFERRING_RESUME:
    case TransferTask::TRANSFERRING_END_FILE:
    case TransferTask::TRANSFERRING_PAUSE:
        // Start and resume set the mark to where the file begins, so tenths are counted from
        // there. End drops the mark, and a pause keeps it.
        if (code == TransferTask::TRANSFERRING_START_NEW_FILE ||
            code == TransferTask::TRANSFERRING_RESUME)
            m_lastShown[file] = done;
        else if (code == TransferTask::TRANSFERRING_END_FILE)
            // A long list keeps a mark only for the files still moving.
            m_lastShown.erase(file);
        if (verbose) {
            std::fprintf(stderr, "%s %s at %llu of %llu\n", task.codeName(code), name.c_str(),
                         static_cast<unsigned long long>(done),
                         static_cast<unsigned long long>(file->size));
        } else if (code == TransferTask::TRANSFERRING_START_NEW_FILE) {
            std::fprintf(stderr, "%s (%s)\n", name.c_str(), sizeInWords(file->size).c_str());
        } else if (code == TransferTask::TRANSFERRING_END_FILE) {
            std::fprintf(stderr, "%s: done\n", name.c_str());
        } else if (code == TransferTask::TRANSFERRING_PAUSE && !failureWords(*file).empty()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), failureWords(*file).c_str());
        } else if (code == TransferTask::TRANSFERRING_RESUME && done == 0) {
            std::fprintf(stderr, "%s: starting over from the first byte\n", name.c_str());
        } else {
            // Covers a pause with no cause and a resume past zero, e.g. "a.bin: resuming at 1.5 MB
            // of 4.0 MB".
            std::fprintf(stderr, "%s: %s at %s of %s\n", name.c_str(),
                         code == TransferTask::TRANSFERRING_RESUME ? "resuming" : "stopped",
                         sizeInWords(done).c_str(), sizeInWords(file->size).c_str());
        }
        break;
    default: {
        // A line per tenth of the file is enough to watch it move; the end
        // has a line of its own.
        std::uint64_t& shown = m_lastShown[file];
        // A line comes once the file has moved a tenth of its size since the last one. With size
        // 1000 and a mark at 0, 100 bytes print "10%", and the next line waits for 200. A
        // zero-size file prints nothing, which avoids dividing by zero. Outside verbose, 100% is
        // left to the end line.
        if (file->size > 0 && done > shown && (done - shown) * 10 >= file->size &&
            (verbose || done < file->size)) {
            shown = done;
            std::fprintf(stderr, verbose ? "%s %llu%%\n" : "%s: %llu%%\n", name.c_str(),
                         static_cast<unsigned long long>(done * 100 / file->size));
        }
        break;
    }
    }
}

void SendReceiveSupport::showFileList(const TransferTask& task) const
{
    const std::vector<FileState*> files = filesOf(task);
    std::fprintf(stderr, "%s %s (%s)\n", m_direction == Direction::Send ? "sending" : "receiving",
                 filesInWords(files.size()).c_str(), sizeInWords(totalSize(files)).c_str());
}

void SendReceiveSupport::showResult(const TransferTask& task) const
{
    const std::vector<FileState*> files = filesOf(task);
    const std::string what =
        filesInWords(files.size()) + " (" + sizeInWords(totalSize(files)) + ")";
    if (m_direction == Direction::Send)
        std::printf("sent %s\n", what.c_str());
    else
        std::printf("received %s into %s\n", what.c_str(), m_folder.c_str());
    std::fflush(stdout);
}

std::string SendReceiveSupport::failureText(const TransferTask& task,
                                            const TaskOutcome& outcome) const
{
    // A code given to passOver yields an empty text. The receive command uses this for the
    // link-sharing key, which it fetches afterwards.
    if (m_passedOver != 0 && outcome.firstError == m_passedOver)
        return std::string();
    const bool sending = m_direction == Direction::Send;
    std::string reason = FailureWords::reason(task, outcome, "the transfer broke off");
    // A cancel with no error and no interruption on this side is put down to the other side.
    if (!outcome.interrupted && outcome.firstError == 0 &&
        outcome.finished == TransferTask::FINISHED_CANCEL)
        reason = "the other side canceled the transfer";

    // What the failure concerns: the key, the folder, or the file it stopped at.
    const int error = outcome.firstError;
    if (isCode(task, error, "ERROR_NO_EXIST_KEY") || isCode(task, error, "ERROR_NO_REQUEST")) {
        const auto key = boost::any_cast<std::wstring>(task.getValue(TransferTask::VALUE_KEY));
        return "key " + TerminalText::plain(Velkaro::toUtf8(key)) + ": " + reason;
    }
    if (isCode(task, error, "ERROR_FILE_NO_DOWNLOAD_PATH")) {
        // A folder that is there was refused for the rights on it: say so.
        std::error_code missing;
        // is_directory with an error_code does not throw. access checks the write and search
        // rights, and errno then names why they were refused.
        if (std::filesystem::is_directory(m_folder, missing) &&
            ::access(m_folder.c_str(), W_OK | X_OK) != 0)
            return TerminalText::plain(m_folder) + ": the folder cannot be written to (" +
                   std::strerror(errno) + ")";
        return m_folder + ": " + reason;
    }
    // m_changedFile is the first file an ERROR_FILE_CHANGED event named; without one, this falls
    // through to the general search.
    if (isCode(task, error, "ERROR_FILE_CHANGED") && m_changedFile)
        return TerminalText::plain(Velkaro::toUtf8(m_changedFile->name)) + ": " + reason;
    const std::vector<FileState*> files = filesOf(task);
    if (isCode(task, error, "ERROR_FILE_NO_FREE_NAME")) {
        // Such a file is left out with no name of its own.
        for (const FileState* file : files) {
            // A skipped file with an empty path is the one that got no name.
            if (file->skip && file->path.empty())
                return TerminalText::plain(Velkaro::toUtf8(file->name)) + ": " +
                       (file->placeError.load() == ENAMETOOLONG
                            ? "the name is too long for the folder: the file was not written"
                            : reason);
        }
        return reason;
    }
    if (isCode(task, error, "ERROR_NO_EXIST_FILE")) {
        // Which file, and whether it is missing or may not be read.
        for (const FileState* file : files) {
            const std::string path = Velkaro::toUtf8(file->path);
            // The first file with no reader that cannot be read is blamed, and errno from access
            // gives the cause.
            if (!file->reader && ::access(path.c_str(), R_OK) != 0)
                return TerminalText::plain(path) + ": " + reason + " (" + std::strerror(errno) +
                       ")";
        }
        return reason;
    }

    // The file with a cause of its own, else the one that was moving when it
    // stopped, else the first one not done.
    const auto rank = [](const FileState* file) {
        // A file with its own cause ranks 2, one that started ranks 1, any other 0; on a tie the
        // earlier file is kept.
        return !failureWords(*file).empty() ? 2 : file->started ? 1 : 0;
    };
    const FileState* stoppedAt = nullptr;
    std::size_t notDone = 0;
    for (const FileState* file : files) {
        // Complete files are neither blamed nor counted.
        if (file->isComplete())
            continue;
        ++notDone;
        if (!stoppedAt || rank(file) > rank(stoppedAt))
            stoppedAt = file;
    }
    if (!stoppedAt)
        return reason;
    // For example, 4 files not done give "3 files more not sent" beside the one named.
    const std::string more =
        notDone > 1 ? filesInWords(notDone - 1) + " more not " + (sending ? "sent" : "received")
                    : std::string();
    std::string text = TerminalText::plain(Velkaro::toUtf8(stoppedAt->name)) + ": ";
    const std::string cause = failureWords(*stoppedAt);
    // A cause of the file's own replaces the general reason.
    if (!cause.empty())
        return text + cause + (more.empty() ? std::string() : " (" + more + ")");
    text += reason + " (";
    // For example, with reason R: "b.iso: R (stopped at 1.0 GB of 2.0 GB; 2 files more not
    // received)".
    text += stoppedAt->started ? "stopped at " + sizeInWords(stoppedAt->doneBytes.load()) + " of " +
                                     sizeInWords(stoppedAt->size)
                               : std::string("not started");
    if (!more.empty())
        text += "; " + more;
    return text + ")";
}

int SendReceiveSupport::run(TransferTask& task, const Velkaro::BaseTask::Option* option,
                            const std::function<void()>& onKey)
{
    // Installed before the run starts; the lambda holds the task by reference, and the task
    // outlives this call.
    m_run.setFailureText(
        [this, &task](const TaskOutcome& outcome) { return failureText(task, outcome); });
    // Only the first changed file is kept; later ERROR_FILE_CHANGED events do not replace it. The
    // file list is shown only outside verbose, and the no-resume note only when receiving.
    const int finished = m_run.run(task, option, [&](int type, int code, const void* param) {
        if (type == TransferTask::TRANSFERRING)
            showProgress(task, code, param);
        else if (type == TransferTask::ERROR && !m_changedFile && param &&
                 isCode(task, code, "ERROR_FILE_CHANGED"))
            m_changedFile = static_cast<const FileState*>(param);
        else if (code == TransferTask::PREPARING_UPDATED_KEY && onKey)
            onKey();
        else if (code == TransferTask::PREPARING_UPDATED_FILE_LIST && !m_context.verbose)
            showFileList(task);
        else if (code == Velkaro::DownloadTask::PREPARING_NO_RESUME && param &&
                 m_direction == Direction::Receive)
            std::fprintf(stderr, "a file cut off in this receive will start over next time: %s\n",
                         TerminalText::plain(*static_cast<const std::string*>(param)).c_str());
    });
    // Any finish other than success gives 1 and no result line.
    if (finished != TransferTask::FINISHED_SUCCESS)
        return 1;
    showResult(task);
    return 0;
}
