#include "velkaro/transfer/TransferTask.h"

#include "velkaro/rest/NetworkInfo.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/SourceFacts.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/MultiTransfer.h"
#include "velkaro/transport/WideFile.h"

#include <boost/algorithm/string/case_conv.hpp>

#include <algorithm>
#include <cmath>

namespace Velkaro {

namespace {

bool is(const std::string& answer, const char* state)
{
    return answer == state;
}

// The extension of a name without its dot, in lower case; empty when none.
std::string fileType(const std::wstring& name)
{
    const std::string text = toUtf8(name);
    const std::size_t slash = text.rfind('/');
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return {};
    return boost::algorithm::to_lower_copy(file.substr(dot + 1));
}

} // namespace

TransferTask::TransferTask() : ownPrimaryInfo(false), directInfo(true), primaryInfo(&ownPrimaryInfo)
{
}

TransferTask::TransferTask(TransferInfo* primary)
    : ownPrimaryInfo(false), directInfo(true), primaryInfo(primary ? primary : &ownPrimaryInfo)
{
}

TransferTask::~TransferTask()
{
    stopAndJoin();
    for (FileState* file : fileStates)
        delete file;
    for (FileState* file : m_retiredStates)
        delete file;
}

const char* TransferTask::codeName(int code) const
{
    switch (code) {
    case TRANSFERRING:
        return "TRANSFERRING";
    case ERROR_FILE_NETWORK:
        return "ERROR_FILE_NETWORK";
    case ERROR_FILE_WRONG_PROTOCOL:
        return "ERROR_FILE_WRONG_PROTOCOL";
    case ERROR_FILE_BY_PEER:
        return "ERROR_FILE_BY_PEER";
    case PREPARING_REQUEST_KEY:
        return "PREPARING_REQUEST_KEY";
    case PREPARING_UPDATED_KEY:
        return "PREPARING_UPDATED_KEY";
    case PREPARING_REQUEST_MODE:
        return "PREPARING_REQUEST_MODE";
    case PREPARING_UPDATED_MODE:
        return "PREPARING_UPDATED_MODE";
    case PREPARING_UPDATED_FILE_LIST:
        return "PREPARING_UPDATED_FILE_LIST";
    case PREPARING_WAIT_NETWORK:
        return "PREPARING_WAIT_NETWORK";
    case TRANSFERRING_ACTIVE:
        return "TRANSFERRING_ACTIVE";
    case TRANSFERRING_PASSIVE:
        return "TRANSFERRING_PASSIVE";
    case TRANSFERRING_SERVER:
        return "TRANSFERRING_SERVER";
    case TRANSFERRING_START_NEW_FILE:
        return "TRANSFERRING_START_NEW_FILE";
    case TRANSFERRING_END_FILE:
        return "TRANSFERRING_END_FILE";
    case TRANSFERRING_RESUME:
        return "TRANSFERRING_RESUME";
    case TRANSFERRING_PAUSE:
        return "TRANSFERRING_PAUSE";
    default:
        return AuthBaseTask::codeName(code);
    }
}

boost::any TransferTask::getValue(int valueKey) const
{
    switch (valueKey) {
    case VALUE_KEY:
        return key;
    case VALUE_FILE_STATES: {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        return fileStates;
    }
    case VALUE_PEER_DEVICE_ID:
        if (!peerDeviceId.empty())
            return peerDeviceId;
        if (!directInfo.peerDeviceId().empty())
            return directInfo.peerDeviceId();
        return primaryInfo->peerDeviceId();
    case VALUE_EXPIRES_TIME:
        return expiresTime;
    case VALUE_MODE:
        return mode;
    default:
        return AuthBaseTask::getValue(valueKey);
    }
}

const void* TransferTask::getValueAddress(int valueKey) const
{
    switch (valueKey) {
    case VALUE_KEY:
        return &key;
    case VALUE_FILE_STATES:
        return &fileStates;
    case VALUE_PEER_DEVICE_ID:
        if (!peerDeviceId.empty())
            return &peerDeviceId;
        if (!directInfo.peerDeviceId().empty())
            return &directInfo.peerDeviceId();
        return &primaryInfo->peerDeviceId();
    case VALUE_EXPIRES_TIME:
        return &expiresTime;
    case VALUE_MODE:
        return &mode;
    default:
        return AuthBaseTask::getValueAddress(valueKey);
    }
}

void TransferTask::setOption(const BaseTask::Option* option)
{
    AuthBaseTask::setOption(option);
    if (const auto* own = dynamic_cast<const Option*>(option))
        parallelTransfer = own->parallelTransfer();
}

void TransferTask::start()
{
    if (isRunning())
        return;
    // A cancel of the previous run stays with the records (the server
    // confirmed it, or a record answered it by itself); it must not end this
    // run before it began.
    primaryInfo->resetCancel();
    directInfo.resetCancel();
    AuthBaseTask::start();
}

void TransferTask::cancel()
{
    if (!isRunning())
        return;
    AuthBaseTask::cancel();
    primaryInfo->cancel();
    directInfo.cancel();
}

void TransferTask::run()
{
    HttpServer::start();
    AuthBaseTask::run();
    HttpServer::stop();
}

int TransferTask::request()
{
    const int status = requestKey();
    if (status != 200)
        return status;

    for (TransferInfo* record : {primaryInfo, &directInfo}) {
        record->setTaskTime(startTime());
        record->setParallel(parallelTransfer);
        // The transfer server and the relay are reached the way the API is.
        if (useProxy())
            record->setProxyCredentials(proxyUser(), proxyPassword());
    }

    const NetworkInfo network;
    bool ok;
    if (mode == MODE_HYBRID && network.networkType() != "mobile")
        ok = transferPair(*primaryInfo, directInfo);
    else
        ok = transfer(*primaryInfo);

    // A record canceled only by the hybrid race does not make the task
    // canceled; a cancel the server confirmed (the peer's) does.
    const bool canceled = directInfo.hasTransport()
                              ? primaryInfo->isCanceled() && directInfo.isCanceled()
                              : primaryInfo->isCanceled();
    if (canceled && !isCanceled())
        AuthBaseTask::cancel();
    else if (ok && !canceled && isCanceled())
        // The server answered the cancel with "complete": the transfer ended
        // whole, and both sides record it so.
        withdrawCancel();

    if (primaryInfo->isPeerFailed())
        postEvent(ERROR, ERROR_FILE_BY_PEER, nullptr);
    {
        // A transport given up on may still be finishing a file.
        std::unique_lock<std::mutex> lock(m_filesMutex);
        waitForFileEnds(lock);
    }
    return ok ? 200 : 0;
}

std::string TransferTask::exchangeState(TransferInfo& info, const char* state)
{
    // What is on disk is looked at once, here; the names are read as the
    // request text is made, so that the list is not held twice.
    struct Facts
    {
        std::uint64_t size = 0;
        int time = 0;
    };
    std::vector<Facts> facts;
    {
        std::unique_lock<std::mutex> lock(m_filesMutex);
        waitForFileEnds(lock);
        facts.reserve(fileStates.size());
        for (FileState* file : fileStates) {
            Facts entry;
            if (file->reader) {
                entry.size = file->size;
                entry.time = file->time;
            } else if (heldFacts(*file, entry.size, entry.time)) {
                // What a receiver holds already: where the file resumes.
            } else if (!file->path.empty()) {
                // What a sender announces until the peer has the list is
                // what the file must still be when its last byte goes, and
                // what it reports for the whole transfer: a file changed
                // later fails where its bytes are sent, and one the peer
                // holds whole already is delivered as it was.
                if (!fileListPosted.load())
                    file->announced = SourceFacts::of(WideFile::nativePath(file->path));
                entry.size = file->announced.size;
                entry.time = file->announced.seconds();
            }
            if (file->skip)
                entry.size = file->size;
            facts.push_back(entry);
        }
    }
    TransferInfo::FileSource list;
    list.count = facts.size();
    list.entry = [this, &facts](std::size_t index, TransferInfo::FileEntry& entry) {
        entry.size = facts[index].size;
        entry.time = facts[index].time;
        std::lock_guard<std::mutex> lock(m_filesMutex);
        if (index < fileStates.size())
            entry.name = fileStates[index]->name;
        else
            entry.name.clear();
    };

    postEvent(PREPARING, PREPARING_REQUEST_MODE, nullptr);
    info.setTaskCredential(&credential());
    const std::string answer = info.exchangeFrom(stateUrl(), key, state, list);
    postEvent(PREPARING, PREPARING_UPDATED_MODE, nullptr);

    if (info.answeredFiles()) {
        // Only this thread changes the record's list: it is read one file at
        // a time instead of copied whole.
        const std::size_t count = info.fileCount();
        TransferInfo::RemoteFile remote;
        std::lock_guard<std::mutex> lock(m_filesMutex);
        while (fileStates.size() > count) {
            m_retiredStates.push_back(fileStates.back());
            fileStates.pop_back();
        }
        fileStates.reserve(count);
        while (fileStates.size() < count)
            fileStates.push_back(new FileState());
        m_renamedEntries = 0;
        for (std::size_t i = 0; i < count && info.file(i, remote); ++i) {
            FileState* file = fileStates[i];
            if (file->name != remote.name) {
                if (!file->name.empty()) {
                    // Another file at a position that had one: the entry
                    // stays the file whose bytes it counts, and whatever
                    // names it names that file.
                    ++m_renamedEntries;
                    continue;
                }
                file->name = std::move(remote.name);
            } else if (fileListPosted.load() && !file->skip &&
                       (file->size != remote.size || file->time != remote.time)) {
                // Offered with other facts than in the rounds before: these
                // are not the bytes the file began with. It keeps the facts
                // it was announced with; one delivered whole already stays
                // delivered, whatever became of it on the other side since.
                if (!file->ended && markChanged(*file))
                    logFormatW(boost::wformat(L"%1%: changed on the sender's side\n") % file->name);
                continue;
            }
            file->size = remote.size;
            file->time = remote.time;
        }
    }
    return answer;
}

void TransferTask::waitForFileEnds(std::unique_lock<std::mutex>& lock)
{
    m_filesEnded.wait(lock, [this] { return m_filesEnding == 0; });
}

void TransferTask::postFileList()
{
    if (fileListPosted.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        m_postedFileList = fileStates;
    }
    postEvent(PREPARING, PREPARING_UPDATED_FILE_LIST, &m_postedFileList);
}

bool TransferTask::confirmCancel(TransferInfo& info)
{
    return is(exchangeState(info, TransferInfo::StateCancel), TransferInfo::StateComplete);
}

bool TransferTask::transfer(TransferInfo& info)
{
    std::string answer = exchangeState(info, TransferInfo::StateTransfer);
    if (!is(answer, TransferInfo::StateTransfer) && !is(answer, TransferInfo::StateComplete)) {
        // No byte of this run moved: whatever the server answers to the
        // cancel, the transfer did not happen here.
        if (info.isCanceled())
            confirmCancel(info);
        return false;
    }
    postFileList();
    if (is(answer, TransferInfo::StateComplete))
        return true;

    // Rounds that count against the retries.
    int spentRounds = 0;
    while (!info.isCanceled()) {
        // A round that begins with every byte at the receiver has nothing to
        // move: a side that serves waits on no request, which is no failure.
        const bool held = info.allFilesHeld();
        const bool waiting = held && waitsOnReceiver();
        const bool ok = roundsCanComplete() && runTransport(info);
        const char* next;
        if (info.isCanceled())
            next = TransferInfo::StateCancel;
        else if (!allFilesComplete() || (!ok && !held))
            next = TransferInfo::StateFail;
        else
            next = TransferInfo::StateComplete;
        if (!waiting)
            ++spentRounds;
        const bool retry = spentRounds <= 5 && info.isRetryAllowed() && roundsCanComplete();
        if (retry && next == TransferInfo::StateFail)
            next = TransferInfo::StateTransfer;

        answer = exchangeState(info, next);
        if (is(answer, TransferInfo::StateCancel)) {
            info.cancel();
            return false;
        }
        if (is(answer, TransferInfo::StateComplete))
            return true;
        if (is(answer, TransferInfo::StateTransfer) && retry)
            continue;
        // A cancel that came while this exchange was under way still
        // reaches the server, so the peer stops too.
        if (info.isCanceled() && next != TransferInfo::StateCancel)
            return confirmCancel(info);
        return false;
    }
    // Canceled between an answer and the next round.
    return confirmCancel(info);
}

bool TransferTask::runTransport(TransferInfo& info)
{
    Transfer* transport = info.transport();
    if (!transport)
        return false;
    transport->setEventHandler([this, &info](const std::string& url, std::uint64_t offset,
                                             std::uint64_t size, Transfer::EventType type) {
        onTransferEvent(&info, url, offset, size, type);
    });
    if (info.isDirect())
        primaryInfo->setSpeedLimit(ServerRouteLimitWhileDirect);

    auto* multi = dynamic_cast<MultiTransfer*>(transport);
    const auto parallel = static_cast<unsigned int>(std::max(1, info.parallelNumber()));
    // Only the record's own thread changes its list; transports only mark
    // files done. Walking it by position keeps a long list in one copy.
    const std::size_t count = info.fileCount();
    // The first files move while the rest are still queued; a short list
    // needs no more parts than it has files.
    if (multi)
        multi->begin(static_cast<unsigned int>(std::min<std::size_t>(parallel, count)));
    TransferInfo::FileToMove remote;
    bool ok = true;
    for (std::size_t i = 0; i < count && info.fileToMove(i, remote); ++i) {
        if (isCanceled() || info.isCanceled())
            break;
        if (multi && !multi->accepting())
            break;
        FileState* file = nullptr;
        // The other route of a hybrid race may rewrite the entry meanwhile.
        // A long list would spend more on the log's lines than on moving the
        // files: they are made only for a log that takes them.
        const bool logged = logEnabled();
        std::wstring name;
        std::wstring path;
        bool stream = false;
        {
            std::lock_guard<std::mutex> lock(m_filesMutex);
            if (i < fileStates.size()) {
                file = fileStates[i];
                if (logged) {
                    name = file->name;
                    path = file->path.str();
                    stream = static_cast<bool>(file->reader);
                }
            }
        }
        if (!file)
            continue;
        if (remote.complete) {
            if (logged)
                logFormatW(boost::wformat(L"skip file: %1%\n") % name);
            continue;
        }
        if (logged) {
            if (stream) {
                logStringW(name);
                logFormat(boost::format(": %1% (stream) ,\n") % remote.url);
            } else {
                logStringW(path);
                logFormat(boost::format(": %1%\n") % remote.url);
            }
        }
        ok = transferFile(*transport, remote.url, *file, remote.sent);
        if (!multi && !ok) {
            if (transport->hasNetworkError())
                info.addToBlackList(remote.url);
            break;
        }
    }
    if (multi && !isCanceled() && !info.isCanceled()) {
        ok = multi->transferAll(parallel);
        if (!isCanceled() && !ok && multi->hasNetworkError()) {
            for (std::size_t i = 0; i < count && info.fileToMove(i, remote); ++i)
                info.addToBlackList(remote.url);
        }
    } else if (multi) {
        multi->halt();
    }

    if (info.isDirect())
        primaryInfo->setSpeedLimit(0);
    return ok;
}

bool TransferTask::allFilesComplete() const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return std::all_of(fileStates.begin(), fileStates.end(),
                       [](const FileState* file) { return file->isComplete(); });
}

bool TransferTask::waitsOnReceiver() const
{
    return true;
}

bool TransferTask::roundsCanComplete() const
{
    // No round can make a file whole that is not the one announced.
    return !anyFileChanged();
}

bool TransferTask::markChanged(FileState& file)
{
    if (file.failure.exchange(FileState::Failure::Changed) == FileState::Failure::Changed)
        return false;
    m_fileChanged.store(true);
    return true;
}

void TransferTask::onFileStart(FileState&) {}

void TransferTask::onFileEnd(FileState&) {}

void TransferTask::onFileStopped(FileState&) {}

bool TransferTask::heldFacts(const FileState&, std::uint64_t&, int&) const
{
    return false;
}

void TransferTask::cutBack(FileState&, std::uint64_t) {}

void TransferTask::onTransferEvent(TransferInfo* info, const std::string& url, std::uint64_t offset,
                                   std::uint64_t size, Transfer::EventType type)
{
    FileState* file = nullptr;
    int code = 0;
    bool ending = false;
    bool skipped = false;
    std::size_t index = 0;
    if (!info->findFile(url, index))
        return;
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        if (index >= fileStates.size())
            return;
        file = fileStates[index];
        if (type == Transfer::EventRefused) {
            if (!file->skip && !file->ended)
                refuse(*file, offset);
        } else if (!file->skip) {
            // A new attempt may complete what a refused answer did not.
            FileState::Failure refused = FileState::Failure::Refused;
            if (type == Transfer::EventStart && !file->ended)
                file->failure.compare_exchange_strong(refused, FileState::Failure::None);
            std::uint64_t done = file->doneBytes.load();
            while (done < offset && !file->doneBytes.compare_exchange_weak(done, offset)) {
            }
        }
        const bool complete = file->isComplete();
        if (type == Transfer::EventEnd && complete)
            info->markFileDone(url);
        if (file->ended)
            return;
        if (type == Transfer::EventStart && !file->started) {
            onFileStart(*file);
        } else if (type == Transfer::EventEnd && complete) {
            // Claimed here, so that it ends once; finished below, outside
            // the lock, which every transport's events need.
            file->ended = true;
            ending = true;
            ++m_filesEnding;
        }
        switch (type) {
        case Transfer::EventStart:
            code = file->started ? TRANSFERRING_RESUME : TRANSFERRING_START_NEW_FILE;
            file->started = true;
            break;
        case Transfer::EventProgress:
            code = info->isServerRelay() ? TRANSFERRING_SERVER
                   : info->isPassive()   ? TRANSFERRING_PASSIVE
                                         : TRANSFERRING_ACTIVE;
            break;
        case Transfer::EventEnd:
            code = offset == size ? TRANSFERRING_END_FILE : TRANSFERRING_PAUSE;
            break;
        case Transfer::EventRefused:
            code = TRANSFERRING_PAUSE;
            break;
        }
        skipped = file->skip;
    }
    if (ending) {
        onFileEnd(*file);
        // A file is done only where it belongs, whole.
        if (!file->isComplete())
            code = TRANSFERRING_PAUSE;
        {
            std::lock_guard<std::mutex> lock(m_filesMutex);
            --m_filesEnding;
        }
        m_filesEnded.notify_all();
    }
    if (skipped)
        return;
    if (type == Transfer::EventEnd && code == TRANSFERRING_PAUSE)
        onFileStopped(*file);
    // Progress never queues behind other events; the look at the queue is
    // only a hint.
    if (type == Transfer::EventProgress && !eventQueueEmpty())
        return;
    if (code == TRANSFERRING_START_NEW_FILE || code == TRANSFERRING_RESUME)
        file->startedAt.store(file->doneBytes.load());
    else if (code == TRANSFERRING_PAUSE)
        file->stoppedAt.store(file->doneBytes.load());
    postEvent(TRANSFERRING, code, file);
}

void TransferTask::refuse(FileState& file, std::uint64_t kept)
{
    file.failure.store(FileState::Failure::Refused);
    file.doneBytes.store(std::min(file.doneBytes.load(), kept));
    // Nothing of a refused answer stays to be resumed from.
    cutBack(file, kept);
}

std::uint64_t TransferTask::roundToLeadingDigit(std::uint64_t value)
{
    if (value == 0)
        return 0;
    const double power = std::pow(10.0, std::floor(std::log10(static_cast<double>(value))));
    const auto quotient = static_cast<std::uint64_t>(static_cast<double>(value) / power + 0.5);
    return static_cast<std::uint64_t>(power) * quotient;
}

void TransferTask::onEvent(int type, int code)
{
    if (type == FINISHED)
        reportTransfer(code);
    else if (type == ERROR)
        AuthBaseTask::onEvent(type, code);
}

void TransferTask::reportTransfer(int code)
{
    const char* category = taskName();
    std::string action = "transfer_success";
    std::map<std::string, std::string> params;
    if (code == FINISHED_CANCEL) {
        action = "transfer_cancel";
        params["result"] = "cancel";
    } else if (code == FINISHED_ERROR) {
        action = "transfer_fail";
        params["result"] = "fail";
    } else if (code == FINISHED_SUCCESS) {
        params["result"] = "success";
    }

    std::uint64_t total = 0;
    std::map<std::string, int> types;
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(m_filesMutex);
        count = fileStates.size();
        for (const FileState* file : fileStates) {
            total += file->size;
            ++types[fileType(file->name)];
        }
    }
    sendEvent(category, action.c_str(), "transfer_file_number", static_cast<int>(count));
    params["number"] = std::to_string(count);
    sendEvent(category, action.c_str(), "transfer_file_size", static_cast<int>(total));
    params["size"] = std::to_string(total);
    params["size_round"] = std::to_string(roundToLeadingDigit(total));
    std::string typeList;
    for (const auto& [type, number] : types) {
        sendEvent(category, action.c_str(), ("transfer_file_type_" + type).c_str(), number);
        if (!typeList.empty())
            typeList += ",";
        typeList += type + ":" + std::to_string(number);
    }
    params["type"] = typeList;

    const TransferInfo& record = directInfo.hasTransport() ? directInfo : *primaryInfo;
    if (record.durationMs() != 0) {
        const std::uint64_t speed = total * 1000 / record.durationMs();
        sendEvent(category, action.c_str(), "transfer_file_speed", static_cast<int>(speed));
        params["speed"] = std::to_string(speed);
        params["speed_round"] = std::to_string(roundToLeadingDigit(speed));
    }
    if (record.isServerRelay()) {
        sendEventNoValue(category, action.c_str(), "transfer_mode_server");
        params["mode"] = "server";
    } else if (record.isPassive()) {
        sendEventNoValue(category, action.c_str(), "transfer_mode_passive");
        params["mode"] = "passive";
    } else {
        sendEventNoValue(category, action.c_str(), "transfer_mode_active");
        params["mode"] = "active";
    }
    if (!record.networkType().empty()) {
        sendEventNoValue(category, action.c_str(),
                         ("transfer_network_" + record.networkType()).c_str());
        params["network"] = record.networkType();
    }
    if (!server.empty())
        sendEventParams(category, params);
}

} // namespace Velkaro
