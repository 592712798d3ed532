/*
 * Sends or uploads a set of files and streams. On the first key request it gathers entries from
 * the given paths, walking folders recursively, and from the streams, then makes their names
 * unique and posts the list with sizes to the server. The answer sets the key, server, link and
 * times, and may start a separate thread that uploads the thumbnail. During the transfer, each
 * file read from disk is checked against the facts recorded for it, and a change fails the round.
 * In hybrid mode, transferPair races the server route against a direct route. The file entries are
 * shared across threads under filesMutex().
 */
#include "velkaro/transfer/UploadTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/service/PictureTransfer.h"
#include "velkaro/transport/WideFile.h"

#include <boost/format.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>

namespace Velkaro {

namespace fs = std::filesystem;

namespace {

// Name of the file created inside a selected folder that is empty, so the folder still yields one
// regular file to send.
constexpr const char* EmptyFolderMarker = ".empty";

// An empty path gives empty bytes, so the constructors taking a thumbnail path act like those
// without a thumbnail when none is named.
UploadTask::Bytes thumbnailFrom(const std::wstring& path)
{
    UploadTask::Bytes bytes;
    if (!path.empty())
        readFileBytes(path, bytes);
    return bytes;
}

// Goes through UTF-8 so the filesystem calls see the same bytes that toUtf8 gives for names and
// prefixes elsewhere.
fs::path nativePath(const std::wstring& path)
{
    return fs::path(toUtf8(path));
}

// The text before the last "/" of a path with trailing slashes removed: the
// part of the collected paths that the names leave out.
std::string namePrefix(std::string path)
{
    // The size > 1 guard keeps a lone "/" intact. For example, "/home/a/Photos/" trims to
    // "/home/a/Photos" and returns "/home/a/", while "/" returns "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    // A bare relative name such as "Photos" has no separator, so the prefix is empty and names
    // keep the whole collected path.
    if (slash == std::string::npos)
        return {};
    // "/Photos": the root's separator goes; the name starts with "Photos".
    return path.substr(0, slash + 1);
}

} // namespace

// Copies the streams and hands them to the constructor that takes them by rvalue.
UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams,
                       int mode, const Bytes& thumbnail, const std::wstring& key)
    : UploadTask(paths, std::vector<Stream>(streams), mode, thumbnail, key)
{
}

// Every other constructor ends here. The int mode is cast to Mode as given, and mode and key are
// assigned in the body rather than in the initializer list.
UploadTask::UploadTask(const std::vector<std::wstring>& paths, std::vector<Stream>&& streams,
                       int mode, const Bytes& thumbnail, const std::wstring& key)
    : m_paths(paths), m_streams(std::move(streams)), m_thumbnail(thumbnail)
{
    this->mode = static_cast<Mode>(mode);
    this->key = key;
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams,
                       int mode, const std::wstring& thumbnailPath, const std::wstring& key)
    : UploadTask(paths, streams, mode, thumbnailFrom(thumbnailPath), key)
{
}

// The flag chooses between MODE_UPLOAD and MODE_DIRECT; no thumbnail is set.
UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams,
                       const std::wstring& key, bool upload)
    : UploadTask(paths, streams, upload ? MODE_UPLOAD : MODE_DIRECT, Bytes(), key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, int mode, const std::wstring& key)
    : UploadTask(paths, std::vector<Stream>(), mode, Bytes(), key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, const std::vector<Stream>& streams,
                       int mode, const std::wstring& key)
    : UploadTask(paths, streams, mode, Bytes(), key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, int mode,
                       const std::wstring& thumbnailPath, const std::wstring& key)
    : UploadTask(paths, std::vector<Stream>(), mode, thumbnailFrom(thumbnailPath), key)
{
}

UploadTask::UploadTask(const std::vector<std::wstring>& paths, int mode, const Bytes& thumbnail,
                       const std::wstring& key)
    : UploadTask(paths, std::vector<Stream>(), mode, thumbnail, key)
{
}

UploadTask::~UploadTask()
{
    stopAndJoin();
}

// Names the three upload-specific errors; any other code is named by TransferTask.
const char* UploadTask::codeName(int code) const
{
    switch (code) {
    case ERROR_NO_REQUEST:
        return "ERROR_NO_REQUEST";
    case ERROR_NO_EXIST_FILE:
        return "ERROR_NO_EXIST_FILE";
    case ERROR_FILE_CHANGED:
        return "ERROR_FILE_CHANGED";
    default:
        return TransferTask::codeName(code);
    }
}

// Returns copies of the values filled in by requestKey; before a key answer arrives, they hold
// whatever the members were initialized to.
boost::any UploadTask::getValue(int valueKey) const
{
    switch (valueKey) {
    case VALUE_LINK:
        return m_link;
    case VALUE_CREATED_TIME:
        return m_createdTime;
    case VALUE_VALIDITY:
        return m_validity;
    default:
        return TransferTask::getValue(valueKey);
    }
}

// The addresses point into this task, so they are only valid while it lives, and requestKey
// overwrites what they point to.
const void* UploadTask::getValueAddress(int valueKey) const
{
    switch (valueKey) {
    case VALUE_LINK:
        return &m_link;
    case VALUE_CREATED_TIME:
        return &m_createdTime;
    case VALUE_VALIDITY:
        return &m_validity;
    default:
        return TransferTask::getValueAddress(valueKey);
    }
}

// The base applies its part first. Upload settings change only when the option is an
// UploadTask::Option; otherwise the earlier values stay.
void UploadTask::setOption(const BaseTask::Option* option)
{
    TransferTask::setOption(option);
    if (const auto* own = dynamic_cast<const Option*>(option)) {
        m_timeout = own->timeout();
        m_secure = own->secure();
        m_region = own->region();
        m_watch = own->watch();
    }
}

// The flag is set before the base cancel so the thumbnail upload's cancel check sees it as soon as
// the task is canceled.
void UploadTask::cancel()
{
    m_thumbnailCanceled.store(true);
    TransferTask::cancel();
}

// The thumbnail thread is not joined from itself, because a thread joining itself makes
// std::thread::join throw.
void UploadTask::join()
{
    TransferTask::join();
    if (m_thumbnailThread.joinable() && m_thumbnailThread.get_id() != std::this_thread::get_id())
        m_thumbnailThread.join();
}

// MODE_DIRECT, and any mode other than upload or hybrid, is named "send".
const char* UploadTask::taskName() const
{
    if (mode == MODE_UPLOAD)
        return "upload";
    if (mode == MODE_HYBRID)
        return "hybrid";
    return "send";
}

// Only the first entry's byte count decides this: a cancel is dropped when that file has sent
// nothing, even if other entries moved bytes.
void UploadTask::onEvent(int type, int code)
{
    if (code == FINISHED_CANCEL) {
        std::lock_guard<std::mutex> lock(filesMutex());
        // A send canceled before any byte moved is no transfer to report.
        if (fileStates.empty() || fileStates.front()->doneBytes.load() == 0)
            return;
    }
    TransferTask::onEvent(type, code);
}

// server comes from the key answer, so this is only meaningful after requestKey has succeeded.
std::string UploadTask::stateUrl() const
{
    return server + "send";
}

// Adds every regular file below the folder as an entry whose name keeps the folder's own name,
// e.g. "/home/a/Photos/x.jpg" is named "Photos/x.jpg".
void UploadTask::addFolder(const std::wstring& folder)
{
    const std::string root = toUtf8(folder);
    const std::string prefix = namePrefix(root);
    std::error_code error;
    // If the emptiness check fails with an error, no marker is written and the folder may add no
    // entries at all.
    if (fs::is_empty(root, error) && !error) {
        // An empty folder travels as one empty file.
        std::ofstream(nativePath(folder) / EmptyFolderMarker);
    }

    // Only the selected folder itself gets a marker: below it, regular files
    // are all that is sent, and the user's tree is left as it is.
    std::vector<std::wstring> collected;
    try {
        // symlink_status makes links to files count as non-regular, so they are skipped. If
        // iteration throws, the files collected so far are still added.
        for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
            if (fs::is_regular_file(it->symlink_status()))
                collected.push_back(fromUtf8(it->path().string()));
        }
    } catch (const fs::filesystem_error& failure) {
        logFormat(boost::format("%1%\n") % failure.what());
    }
    // Sorting fixes the entry order, which in turn fixes which duplicate name makeNamesUnique
    // gives a suffix.
    std::sort(collected.begin(), collected.end());

    const std::wstring cut = fromUtf8(prefix);
    // The paths share the folder that the names are below: a long list holds
    // it once.
    const auto shared = std::make_shared<const std::wstring>(cut);
    // namePrefix returns either an empty string or text ending in '/', so every value it gives
    // makes joins true.
    const bool joins = cut.empty() || cut.back() == L'/';
    std::lock_guard<std::mutex> lock(filesMutex());
    for (const std::wstring& path : collected) {
        auto* file = new FileState();
        // A collected path that does not start with the prefix keeps its full text as both name
        // and path.
        const bool below = path.compare(0, cut.size(), cut) == 0;
        file->name = below ? path.substr(cut.size()) : path;
        if (below && joins)
            file->path.assign(shared, file->name);
        else
            file->path = path;
        fileStates.push_back(file);
    }
}

// Anything that is not a directory, including a path that does not exist, becomes an entry named
// after its last '/'. A missing file is only reported later, when requestKey reads sizes.
void UploadTask::scanPaths()
{
    for (const std::wstring& path : m_paths) {
        std::error_code error;
        if (fs::is_directory(nativePath(path), error)) {
            addFolder(path);
            continue;
        }
        auto* file = new FileState();
        file->path = path;
        const std::size_t slash = path.find_last_of(L'/');
        file->name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        std::lock_guard<std::mutex> lock(filesMutex());
        fileStates.push_back(file);
    }
}

// Suffixes go before the last dot of the leaf: a second "a/b.jpg" becomes "a/b-1.jpg", "x.tar.gz"
// becomes "x.tar-1.gz" and ".rc" becomes "-1.rc". Suffixed names also count as used. If j = 0 to
// 99 are all taken, the name is left as it was.
void UploadTask::makeNamesUnique()
{
    std::lock_guard<std::mutex> lock(filesMutex());
    std::set<std::wstring> used;
    for (FileState* file : fileStates) {
        const std::wstring& name = file->name;
        const std::size_t slash = name.rfind(L'/');
        const std::wstring folder = slash == std::wstring::npos ? L"" : name.substr(0, slash + 1);
        const std::wstring leaf = slash == std::wstring::npos ? name : name.substr(slash + 1);
        const std::size_t dot = leaf.rfind(L'.');
        const std::wstring stem = dot == std::wstring::npos ? leaf : leaf.substr(0, dot);
        const std::wstring extension = dot == std::wstring::npos ? L"" : leaf.substr(dot);
        for (int j = 0; j < 100; ++j) {
            const std::wstring candidate =
                j == 0 ? name
                       : folder + (boost::wformat(L"%1%-%2%%3%") % stem % j % extension).str();
            if (!used.count(candidate)) {
                file->name = candidate;
                break;
            }
        }
        used.insert(file->name);
    }
}

// The entry list is built only when it is empty, so a repeated call reuses the same entries and
// names. The result is the request status, 0 after a missing file, or 200 on success.
int UploadTask::requestKey()
{
    bool empty;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        empty = fileStates.empty();
    }
    if (empty) {
        scanPaths();
        std::lock_guard<std::mutex> lock(filesMutex());
        for (const Stream& stream : m_streams) {
            auto* file = new FileState();
            file->name = stream.name;
            file->path = stream.path;
            file->size = stream.size;
            file->time = stream.time;
            file->reader = stream.reader;
            fileStates.push_back(file);
        }
    }
    if (empty)
        makeNamesUnique();

    Json::Value request(Json::objectValue);
    jsonSetString(request, "key", toUtf8(key));
    jsonSetString(request, "region", m_region);
    request["watch"] = m_watch;
    if (mode == MODE_UPLOAD)
        request["mode"] = "upload";
    else if (mode == MODE_HYBRID)
        request["mode"] = "hybrid";
    else if (mode == MODE_DIRECT)
        request["mode"] = "direct";
    // The timeout is sent only in upload mode, and secure only when it is positive.
    if (m_timeout > 0 && mode == MODE_UPLOAD)
        request["timeout"] = m_timeout;
    if (m_secure > 0)
        request["secure"] = m_secure;

    // A long list goes into the body as text; only a line for the log needs
    // it in the tree.
    const bool logged = logEnabled();
    Json::Value list(Json::arrayValue);
    std::string listText = ",\"file\":[";
    bool missing = false;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        // Reserves about 48 characters per entry for the hand-built list.
        if (!logged)
            listText.reserve(listText.size() + fileStates.size() * 48);
        for (FileState* file : fileStates) {
            std::uint64_t size = file->size;
            // Stream entries keep the size they came with; files read from disk are measured now.
            if (!file->reader) {
                if (!WideFile::sizeOf(file->path, size)) {
                    logStringW(L"no such file: " + file->path.str() + L"\n");
                    missing = true;
                    // The loop stops at the first missing file, so later entries keep their
                    // earlier sizes and no request is made.
                    break;
                }
                // Sizes are reported as they are now; the transfer reads
                // the file again.
                file->size = size;
            }
            const std::string name = toUtf8(file->name);
            if (logged) {
                Json::Value item(Json::objectValue);
                jsonSetString(item, "name", name);
                item["size"] = Json::UInt64(size);
                list.append(std::move(item));
                continue;
            }
            // Builds text such as ,"file":[{"name":"a.jpg","size":10},{"size":3}]. The comma goes
            // before every item except the first, and an empty name leaves out the name field.
            listText += listText.back() == '[' ? "{" : ",{";
            if (!name.empty()) {
                listText += "\"name\":";
                listText += jsonQuoted(name);
                listText += ',';
            }
            listText += "\"size\":";
            listText += std::to_string(size);
            listText += '}';
        }
    }
    // Posted without the file list locked: a listener may read the list.
    if (missing) {
        postEvent(ERROR, ERROR_NO_EXIST_FILE, nullptr);
        return 0;
    }
    if (logged)
        request["file"] = std::move(list);
    else
        listText += ']';

    postEvent(PREPARING, PREPARING_REQUEST_KEY, nullptr);
    Json::Value answer;
    const std::string url =
        key.empty() ? makeUrl("key/create") : makeUrlWithArg("key/update", urlEncodeW(key));
    // The tail is cleared right after the request, so later requests made through serverInfo() do
    // not carry the list. With logging on, the list is in the tree and the tail is empty.
    serverInfo().setBodyTail(logged ? std::string() : std::move(listText));
    const int status = requestWithRetry(url, request, answer);
    serverInfo().setBodyTail(std::string());
    if (status != 200)
        return status;

    // Missing answer fields fall back to empty strings and zero. For example, expires 1003600 and
    // created 1000000 give a validity of 3600.
    key = jsonGetWString(answer, "key", L"");
    server = jsonGetString(answer, "server", "");
    m_link = jsonGetString(answer, "link", "");
    expiresTime = jsonGetInt(answer, "expires_time", 0);
    m_createdTime = jsonGetInt(answer, "created_time", 0);
    m_validity = expiresTime - m_createdTime;

    const std::string thumbnailUrl = jsonGetString(answer, "thumbnail_url", "");
    // The joinable check starts at most one thumbnail upload per thread object. The lambda holds
    // its own copy of the bytes and checks m_thumbnailCanceled to stop.
    if (!thumbnailUrl.empty() && !m_thumbnail.empty() && !m_thumbnailThread.joinable()) {
        m_thumbnailCanceled.store(false);
        m_thumbnailThread = std::thread([this, thumbnailUrl, bytes = m_thumbnail] {
            uploadPicture(thumbnailUrl, bytes, [this] { return m_thumbnailCanceled.load(); });
        });
    }
    postEvent(PREPARING, PREPARING_UPDATED_KEY, &key);
    return 200;
}

std::string UploadTask::exchangeState(TransferInfo& info, const char* state)
{
    // Whatever ended a round, a file that is not whole yet changed if it no
    // longer looks as announced: it may have shrunk or grown under a local
    // server that cut the answer, or been rewritten before its turn.
    if (fileListPosted.load()) {
        // Files are gathered under the lock but checked outside it, because sourceUnchanged takes
        // filesMutex() itself.
        std::vector<FileState*> pending;
        {
            std::lock_guard<std::mutex> lock(filesMutex());
            for (FileState* file : fileStates) {
                if (!file->reader && !file->isComplete())
                    pending.push_back(file);
            }
        }
        for (FileState* file : pending)
            sourceUnchanged(*file);
    }
    // No round can send a file as it was announced once it changed: the
    // transfer fails instead of going on, and the transfer server tells the
    // peer so.
    if (anyFileChanged() && (std::strcmp(state, TransferInfo::StateTransfer) == 0 ||
                             std::strcmp(state, TransferInfo::StateComplete) == 0))
        state = TransferInfo::StateFail;
    // Only a transfer or complete state is replaced by a fail; other states pass through
    // unchanged.
    const std::string answer = TransferTask::exchangeState(info, state);
    // A missing request is reported as an error only on routes that are not direct.
    if (answer == TransferInfo::StateNoRequest && !info.isDirect())
        postEvent(ERROR, ERROR_NO_REQUEST, nullptr);
    return answer;
}

bool UploadTask::transferFile(Transfer& transport, const std::string& url, FileState& file,
                              std::uint64_t offset)
{
    Reader reader;
    std::uint64_t size;
    std::wstring path;
    {
        // The other route of a hybrid race may update the entry meanwhile.
        std::lock_guard<std::mutex> lock(filesMutex());
        reader = file.reader;
        size = file.size;
        path = file.path.str();
    }
    // Streams are sent with their stored size; files are read from the path with a check of the
    // source that the transport can call.
    if (reader)
        return transport.send(reader, offset, size, url);
    return transport.sendFromFile(path, offset, url,
                                  [this, &file] { return sourceUnchanged(file); });
}

void UploadTask::onFileStopped(FileState& file)
{
    // A source that shrank ends its bytes early: the stop is told as the
    // change it is.
    if (!file.reader)
        sourceUnchanged(file);
}

// Compares the file's current facts with those stored in its announced member. Whenever they
// differ, the result is false, but the log line and the error event happen only when markChanged
// returns true.
bool UploadTask::sourceUnchanged(FileState& file)
{
    SourceFacts announced;
    std::wstring path;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        announced = file.announced;
        path = file.path.str();
    }
    if (SourceFacts::of(WideFile::nativePath(path)) == announced)
        return true;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        if (!markChanged(file))
            return false;
    }
    logStringW(path + L": changed while it was sent\n");
    postEvent(ERROR, ERROR_FILE_CHANGED, &file);
    return false;
}

// Both routes run on their own threads, and their results meet in optionals under a local mutex. A
// successful direct route always wins. Once the server route is done, a direct route with no
// transport gets a grace period after a server success and none after a failure. A direct route
// that has a transport is waited for until it finishes, and if it fails, the server result counts.
bool UploadTask::transferPair(TransferInfo& primary, TransferInfo& direct)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> primaryResult;
    std::optional<bool> directResult;
    auto runRoute = [this, &mutex, &changed](TransferInfo& info, std::optional<bool>& result) {
        const bool ok = transfer(info);
        {
            std::lock_guard<std::mutex> lock(mutex);
            result = ok;
        }
        changed.notify_all();
    };
    auto primaryJob =
        std::async(std::launch::async, runRoute, std::ref(primary), std::ref(primaryResult));
    auto directJob =
        std::async(std::launch::async, runRoute, std::ref(direct), std::ref(directResult));

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> successTime;
    bool result = false;
    std::unique_lock<std::mutex> lock(mutex);
    while (!isCanceled()) {
        if (primaryResult && !successTime && *primaryResult)
            successTime = Clock::now();
        if (directResult && *directResult) {
            // The direct route won: the server route is not needed.
            lock.unlock();
            primary.cancel();
            lock.lock();
            result = true;
            break;
        }
        if (primaryResult) {
            if (!direct.hasTransport()) {
                // No peer answered on the direct route; it gets a grace
                // period after the server route succeeded, none after it
                // failed.
                const auto deadline = successTime
                                          ? *successTime + Delays::scaled(Delays::HybridDirectGrace)
                                          : Clock::now();
                if (Clock::now() >= deadline) {
                    lock.unlock();
                    direct.cancel();
                    lock.lock();
                    result = *primaryResult;
                    break;
                }
                // Waking at least once per round lets the loop re-check cancellation before the
                // deadline.
                changed.wait_until(
                    lock,
                    std::min(deadline, Clock::now() + Delays::scaled(Delays::HybridRaceRound)));
                continue;
            }
            if (directResult && !*directResult) {
                result = *primaryResult;
                break;
            }
        }
        changed.wait_for(lock, Delays::scaled(Delays::HybridRaceRound));
    }
    lock.unlock();
    // Both jobs must finish before returning, because they refer to this frame's mutex, condition
    // variable and results.
    primaryJob.wait();
    directJob.wait();
    // A cancel that arrives after a route has won still makes the pair report failure.
    return result && !isCanceled();
}

} // namespace Velkaro
