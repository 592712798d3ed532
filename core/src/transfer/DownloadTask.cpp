#include "velkaro/transfer/DownloadTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FolderListing.h"
#include "velkaro/transport/WideFile.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <regex>
#include <thread>

namespace Velkaro {

namespace fs = std::filesystem;

namespace {

// The longest file name the file system takes, in bytes.
constexpr std::size_t MaxNameBytes = 255;

std::string native(const std::wstring& path)
{
    return WideFile::nativePath(path);
}

bool isRegularFile(const std::wstring& path, std::uint64_t* size = nullptr, int* time = nullptr)
{
    struct stat facts;
    const std::string text = native(path);
    if (text.empty() || ::stat(text.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return false;
    if (size)
        *size = static_cast<std::uint64_t>(facts.st_size);
    if (time)
        *time = static_cast<int>(facts.st_mtime);
    return true;
}

bool existsAtAll(const std::wstring& path)
{
    struct stat facts;
    const std::string text = native(path);
    return !text.empty() && ::lstat(text.c_str(), &facts) == 0;
}

std::size_t byteLength(const std::wstring& text)
{
    return toUtf8(text).size();
}

// Splits "a/b/c.txt" into "a/" and "c.txt".
void splitName(const std::wstring& name, std::wstring& folderPart, std::wstring& leaf)
{
    const std::size_t slash = name.rfind(L'/');
    folderPart = slash == std::wstring::npos ? L"" : name.substr(0, slash + 1);
    leaf = slash == std::wstring::npos ? name : name.substr(slash + 1);
}

void splitLeaf(const std::wstring& leaf, std::wstring& stem, std::wstring& extension)
{
    const std::size_t dot = leaf.rfind(L'.');
    // A leading dot (".empty") starts no extension.
    if (dot == std::wstring::npos || dot == 0) {
        stem = leaf;
        extension.clear();
    } else {
        stem = leaf.substr(0, dot);
        extension = leaf.substr(dot);
    }
}

// Shortens one part of a name to the file system's limit, keeping a short
// extension.
std::wstring fitPart(std::wstring part)
{
    // No character takes more than four bytes.
    if (part.size() <= MaxNameBytes / 4 || byteLength(part) <= MaxNameBytes)
        return part;
    std::wstring stem;
    std::wstring extension;
    splitLeaf(part, stem, extension);
    if (byteLength(extension) > MaxNameBytes / 2) {
        stem = part;
        extension.clear();
    }
    while (!stem.empty() && byteLength(stem) + byteLength(extension) > MaxNameBytes)
        stem.pop_back();
    return stem + extension;
}

bool renameFile(const std::wstring& from, const std::wstring& to)
{
    return std::rename(native(from).c_str(), native(to).c_str()) == 0;
}

// How the temporary file of a file named name (below the folder, UTF-8) is
// named: the name and the suffix while that fits the file system, else a
// hash.
TransferTask::FileState::Temporary temporaryKind(const std::string& text)
{
    // Only the leaf of the path counts: the folder part has its own limit.
    const std::size_t slash = text.rfind('/');
    const std::size_t leafBytes =
        slash == std::string::npos ? text.size() : text.size() - slash - 1;
    return leafBytes + std::wcslen(DownloadTask::TemporarySuffix) < 256
               ? TransferTask::FileState::Temporary::Suffixed
               : TransferTask::FileState::Temporary::Hashed;
}

std::wstring temporaryPathFor(const std::wstring& path, TransferTask::FileState::Temporary kind)
{
    switch (kind) {
    case TransferTask::FileState::Temporary::Suffixed:
        return path + DownloadTask::TemporarySuffix;
    case TransferTask::FileState::Temporary::Hashed: {
        // A name too long to take the suffix: the hash of the path stands
        // in for it, in the same folder.
        std::wstring leaf;
        std::wstring folderPart;
        splitName(path, folderPart, leaf);
        return folderPart + fromUtf8(md5HexW(path)) + DownloadTask::TemporarySuffix;
    }
    case TransferTask::FileState::Temporary::None:
        break;
    }
    return {};
}

} // namespace

DownloadTask::DownloadTask(const std::wstring& key, const std::wstring& destinationFolder)
    : destinationFolder(destinationFolder)
{
    this->key = key;
}

DownloadTask::DownloadTask(const std::wstring& key, const std::vector<std::wstring>& names,
                           const std::wstring& pattern)
    : names(names), pattern(pattern)
{
    this->key = key;
}

DownloadTask::DownloadTask(TransferInfo* primary, const std::wstring& key,
                           const std::wstring& destinationFolder)
    : TransferTask(primary), destinationFolder(destinationFolder)
{
    this->key = key;
}

DownloadTask::~DownloadTask()
{
    stopAndJoin();
}

const char* DownloadTask::codeName(int code) const
{
    switch (code) {
    case ERROR_NO_EXIST_KEY:
        return "ERROR_NO_EXIST_KEY";
    case ERROR_FILE_NO_DOWNLOAD_PATH:
        return "ERROR_FILE_NO_DOWNLOAD_PATH";
    case ERROR_FILE_NO_DISK_SPACE:
        return "ERROR_FILE_NO_DISK_SPACE";
    case ERROR_LINK_SHARING_KEY:
        return "ERROR_LINK_SHARING_KEY";
    default:
        return TransferTask::codeName(code);
    }
}

boost::any DownloadTask::getValue(int valueKey) const
{
    if (valueKey == VALUE_TERMS_URL)
        return termsUrl;
    return TransferTask::getValue(valueKey);
}

const void* DownloadTask::getValueAddress(int valueKey) const
{
    if (valueKey == VALUE_TERMS_URL)
        return &termsUrl;
    return TransferTask::getValueAddress(valueKey);
}

void DownloadTask::setOption(const BaseTask::Option* option)
{
    TransferTask::setOption(option);
    if (const auto* own = dynamic_cast<const Option*>(option)) {
        m_records.setFolder(own->stateFolder());
        optionFolder = own->downloadFolder();
        keepFileTime = own->keepFileTime();
        renameOnConflict = own->renameOnConflict();
        skipIdentical = own->skipIdentical();
    }
}

std::wstring DownloadTask::folder() const
{
    return destinationFolder.empty() ? optionFolder : destinationFolder;
}

const char* DownloadTask::taskName() const
{
    return "recv";
}

std::string DownloadTask::stateUrl() const
{
    return server + "recv";
}

std::wstring DownloadTask::safeRelativeName(const std::wstring& name)
{
    std::wstring result;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find(L'/', start);
        if (end == std::wstring::npos)
            end = name.size();
        std::wstring part = name.substr(start, end - start);
        start = end + 1;
        for (wchar_t& c : part) {
            // A backslash separates folders elsewhere; a control character
            // (NUL above all) would cut or garble the name.
            if (c == L'\\' || (c < 0x20 && c != L'\t') || c == 0x7f)
                c = L'_';
        }
        if (part.empty() || part == L"." || part == L"..")
            continue;
        if (!result.empty())
            result += L'/';
        result += fitPart(part);
    }
    return result.empty() ? std::wstring(L"unnamed") : result;
}

std::wstring
DownloadTask::uniqueFileName(const std::wstring& name,
                             const std::function<bool(const std::wstring&)>& taken) const
{
    std::wstring copy = name;
    for (wchar_t& c : copy) {
        switch (c) {
        case L'\\':
        case L':':
        case L'*':
        case L'?':
        case L'"':
        case L'<':
        case L'>':
        case L'|':
            c = L'_';
            break;
        case L'\t':
            c = L' ';
            break;
        default:
            break;
        }
    }
    if (!taken(copy))
        return copy;

    std::wstring folderPart;
    std::wstring leaf;
    splitName(copy, folderPart, leaf);
    std::wstring stem;
    std::wstring extension;
    splitLeaf(leaf, stem, extension);
    std::wstring candidate = copy;
    for (int n = 1; n <= 99; ++n) {
        // The file system's limit is per name: the folder part has its own.
        // The stem gives way first, then the extension, so that a numbered
        // name always fits, whatever the two hold.
        std::wstring shortStem = stem;
        std::wstring shortExtension = extension;
        std::wstring numbered;
        while (true) {
            numbered = (boost::wformat(L"%1%(%2%)%3%") % shortStem % n % shortExtension).str();
            if (byteLength(numbered) <= MaxNameBytes)
                break;
            if (!shortStem.empty())
                shortStem.pop_back();
            else
                shortExtension.pop_back();
        }
        candidate = folderPart + numbered;
        if (!taken(candidate))
            return candidate;
    }
    return candidate;
}

bool DownloadTask::ensureDownloadFolder() const
{
    const std::wstring path = folder();
    if (path.empty())
        return false;
    std::error_code error;
    const fs::path target(native(path));
    // A folder that is there but may not be written into would only fail
    // file by file once the transfer has begun.
    if (fs::is_directory(target, error))
        return ::access(target.c_str(), W_OK | X_OK) == 0;
    fs::create_directories(target, error);
    return !error && fs::is_directory(target, error);
}

bool DownloadTask::excluded(const std::wstring& name) const
{
    if (names.empty() && pattern.empty())
        return false;
    for (const std::wstring& wanted : names) {
        if (wanted == name)
            return false;
    }
    if (pattern.empty())
        return true;
    try {
        const std::wregex expression(pattern, std::regex_constants::ECMAScript);
        return !std::regex_match(name, expression);
    } catch (const std::regex_error&) {
        return true;
    }
}

bool DownloadTask::isReserved(const std::wstring& name) const
{
    // Another entry of this transfer has the name, or the name is another
    // entry's temporary file, or this one's temporary file would be another
    // entry's name. A temporary name is the name and the suffix, so only
    // names are kept (and the few temporary names that are not of that form).
    static const std::string suffix = toUtf8(TemporarySuffix);
    std::string text = toUtf8(name);
    if (m_reserved.contains(text))
        return true;
    const std::size_t length = text.size();
    text += suffix;
    if (m_reserved.contains(text))
        return true;
    text.resize(length);
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           m_reserved.contains(std::string_view(text).substr(0, text.size() - suffix.size()));
}

std::string DownloadTask::relativeName(const std::wstring& path) const
{
    const std::wstring prefix = FilePath::join(folder(), L"");
    return toUtf8(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
}

bool DownloadTask::isTaken(const std::wstring& name, bool existingCounts,
                           FolderListing* listing) const
{
    if (isReserved(name))
        return true;
    const auto exists = [listing](const std::wstring& path) {
        return listing ? listing->exists(native(path)) : existsAtAll(path);
    };
    const std::wstring path = FilePath::join(folder(), name);
    if (existingCounts && exists(path))
        return true;
    const FileState::Temporary kind = temporaryKind(toUtf8(name));
    const std::wstring temp = temporaryPathFor(path, kind);
    // A name shortened to a hash may be another entry's name, or the
    // temporary name of one.
    if (kind == FileState::Temporary::Hashed && isReserved(fromUtf8(relativeName(temp))))
        return true;
    if (!exists(temp))
        return false;
    // Bytes of another download stay where they are, for that download to
    // go on from; so does anything that no record explains.
    const std::optional<TemporaryRecords::Source> record = m_records.find(temp);
    return !record || record->key != key;
}

void DownloadTask::assignPaths(FileState& file, std::wstring name, bool keepName,
                               FolderListing* listing)
{
    if (!keepName) {
        const auto taken = [&](const std::wstring& candidate) {
            return isTaken(candidate, renameOnConflict, listing);
        };
        // Overwriting replaces a file that is there, never another entry's
        // file or another download's bytes.
        if (renameOnConflict || taken(name))
            name = uniqueFileName(name, taken);
    }
    const std::string text = toUtf8(name);
    m_reserved.insert(text);
    // Only the path is local: the transfer server knows the file by the
    // name it gave.
    file.path.assign(sharedFolder(), name);
    file.temporary = temporaryKind(text);
    if (file.temporary == FileState::Temporary::Hashed)
        m_reserved.insert(relativeName(temporaryPath(file)));
}

TemporaryRecords::Source DownloadTask::recordOf(const FileState& file) const
{
    TemporaryRecords::Source source;
    source.key = key;
    source.size = file.size;
    source.time = file.time;
    return source;
}

bool DownloadTask::keepsTemporaryBytes(const FileState& file, const std::wstring& temp) const
{
    const std::optional<TemporaryRecords::Source> record = m_records.find(temp);
    if (record && *record == recordOf(file))
        return true;
    // The same key sent again after the sender's file changed (its size or
    // time): the bytes held are of the old file and would be spliced with
    // the new one's.
    logFormatW(boost::wformat(L"%1%: another version of the file, started over\n") % temp);
    if (isRegularFile(temp))
        std::remove(native(temp).c_str());
    m_records.remove(temp);
    return false;
}

std::shared_ptr<const std::wstring> DownloadTask::sharedFolder()
{
    const std::wstring base = folder();
    if (!m_sharedFolder || *m_sharedFolder != base)
        m_sharedFolder = std::make_shared<const std::wstring>(base);
    return m_sharedFolder;
}

std::wstring DownloadTask::temporaryPath(const FileState& file) const
{
    if (file.temporary == FileState::Temporary::None)
        return {};
    return temporaryPathFor(file.path, file.temporary);
}

void DownloadTask::prepareFiles()
{
    const std::wstring base = folder();
    // Most names are new: the folders are read once instead of every name
    // looked at.
    FolderListing listing;
    std::lock_guard<std::mutex> lock(filesMutex());
    for (FileState* file : fileStates) {
        if (!file->path.empty())
            continue;
        // The name as the sender gave it decides whether the file is wanted;
        // assignPaths replaces it.
        const bool unwanted = excluded(file->name);
        const std::wstring name = safeRelativeName(file->name);
        const std::wstring path = FilePath::join(base, name);
        const bool present = listing.exists(native(path));
        std::uint64_t existingSize = 0;
        int existingTime = 0;
        // A file counts as received only with the sender's size and time:
        // the size alone says nothing of the bytes. It stands in at its
        // temporary name meanwhile, so that name must be free for it.
        const bool identical = skipIdentical && present &&
                               isRegularFile(path, &existingSize, &existingTime) &&
                               existingSize == file->size && existingTime == file->time &&
                               !isTaken(name, false, &listing);
        // A name nobody has, free of characters that other systems refuse,
        // stays as it is; the conflict rule would find the same.
        const bool free = !identical && name.find_first_of(L"\\:*?\"<>|\t") == std::wstring::npos &&
                          !isTaken(name, renameOnConflict, &listing);
        assignPaths(*file, name, identical || free, &listing);
        if (unwanted)
            file->skip = true;
        if (file->skip)
            continue;
        const std::wstring temp = temporaryPath(*file);
        if (identical) {
            if (renameFile(file->path, temp)) {
                listing.renamed(native(file->path), native(temp));
                m_adopted.insert(file);
            }
        } else if (file->time != 0 && listing.exists(native(temp))) {
            // Held bytes of this key: once the answer names the sender's
            // time, bytes of another version of the file are dropped before
            // they are reported as held. (A list without times, from before
            // the sender's own, is judged when the bytes move.)
            keepsTemporaryBytes(*file, temp);
        }
    }
}

void DownloadTask::releaseRefusedFiles(TransferInfo& info)
{
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        if (m_adopted.empty())
            return;
    }
    TransferInfo::RemoteFile remote;
    std::lock_guard<std::mutex> lock(filesMutex());
    for (std::size_t i = 0; i < fileStates.size() && info.file(i, remote); ++i) {
        FileState* file = fileStates[i];
        if (!m_adopted.count(file) || file->ended || remote.sent >= file->size)
            continue;
        // The server does not take the user's file as received: it goes back
        // to its name untouched, and the download gets a file of its own,
        // placed by the conflict rule like any other.
        if (existsAtAll(file->path) || !renameFile(temporaryPath(*file), file->path)) {
            logFormatW(boost::wformat(L"cannot put back %1%: it is left out\n") % file->path.str());
            file->skip = true;
            continue;
        }
        logFormatW(boost::wformat(L"not taken as received, fetched anew: %1%\n") %
                   file->path.str());
        m_adopted.erase(file);
        const std::string name = relativeName(file->path);
        m_reserved.erase(name);
        m_reserved.erase(relativeName(temporaryPath(*file)));
        assignPaths(*file, fromUtf8(name), false, nullptr);
        // Whatever a temporary file of that name holds is not this download's.
        const std::wstring temp = temporaryPath(*file);
        if (isRegularFile(temp))
            ::truncate(native(temp).c_str(), 0);
    }
}

bool DownloadTask::allFilesPlaced() const
{
    std::lock_guard<std::mutex> lock(filesMutex());
    for (const FileState* file : fileStates) {
        if (file->skip || m_adopted.count(const_cast<FileState*>(file)))
            continue;
        if (!file->ended || m_unplaced.count(const_cast<FileState*>(file)))
            return false;
    }
    return true;
}

int DownloadTask::request()
{
    if (!ensureDownloadFolder()) {
        postEvent(ERROR, ERROR_FILE_NO_DOWNLOAD_PATH, nullptr);
        return 0;
    }
    int status = TransferTask::request();
    if (status == 200 && !isCanceled() && !allFilesPlaced()) {
        // The transfer server called the transfer complete while files are
        // missing bytes: that is not a success.
        logText("transfer ended with files incomplete\n");
        postEvent(ERROR, ERROR_FILE_WRONG_PROTOCOL, nullptr);
        status = 0;
    }
    restoreAdoptedFiles();
    if (status == 0 && !isCanceled()) {
        struct statvfs facts;
        const std::string path = native(folder());
        if (::statvfs(path.c_str(), &facts) == 0 && facts.f_bavail == 0)
            postEvent(ERROR, ERROR_FILE_NO_DISK_SPACE, nullptr);
    }
    return status;
}

void DownloadTask::restoreAdoptedFiles()
{
    std::lock_guard<std::mutex> lock(filesMutex());
    for (FileState* file : fileStates) {
        if (file->ended || file->temporary == FileState::Temporary::None)
            continue;
        // The user's own file goes back to its name. What arrived of the
        // others stays, however the download ended, so that a later download
        // of the same key into this folder goes on from there.
        const std::wstring temp = temporaryPath(*file);
        if (m_adopted.count(file) && !existsAtAll(file->path) && isRegularFile(temp))
            renameFile(temp, file->path);
        // A record goes with its temporary file (a file that started but
        // got no byte, or the user's file that went back).
        if (file->started && !existsAtAll(temp))
            m_records.remove(temp);
    }
}

int DownloadTask::requestKey()
{
    postEvent(PREPARING, PREPARING_REQUEST_KEY, nullptr);
    std::string encoded = urlEncodeW(key);
    boost::algorithm::replace_all(encoded, "+", "%20");
    Json::Value answer;
    // For a share link the answer's device id authorises the partner download.
    serverInfo().maskInLog("device_id");
    const int status = postForResponse(makeUrlWithArg("key/search", encoded), answer);
    if (status != 200) {
        if (status == 404)
            postEvent(ERROR, ERROR_NO_EXIST_KEY, nullptr);
        return status;
    }
    if (jsonGetBool(answer, "is_link_sharing", false)) {
        termsUrl = jsonGetString(answer, "terms_url", "");
        postEvent(ERROR, ERROR_LINK_SHARING_KEY, nullptr);
        return 0;
    }
    key = jsonGetWString(answer, "key", L"");
    server = jsonGetString(answer, "server", "");
    const std::string wireMode = jsonGetString(answer, "mode", "");
    if (wireMode == "direct")
        mode = MODE_DIRECT;
    else if (wireMode == "upload")
        mode = MODE_UPLOAD;
    else if (wireMode == "hybrid")
        mode = MODE_HYBRID;
    expiresTime = jsonGetInt(answer, "expires_time", 0);
    peerDeviceId = jsonGetString(answer, "device_id", "");
    postEvent(PREPARING, PREPARING_UPDATED_KEY, &key);
    return 200;
}

std::string DownloadTask::exchangeState(TransferInfo& info, const char* state)
{
    bool first;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        first = fileStates.empty();
    }
    std::string answer;
    if (std::string(state) == TransferInfo::StateTransfer && skipIdentical && first) {
        answer = TransferTask::exchangeState(info, TransferInfo::StateQuery);
        if (answer == TransferInfo::StateQuery) {
            prepareFiles();
            answer = TransferTask::exchangeState(info, TransferInfo::StateTransfer);
        }
    } else {
        answer = TransferTask::exchangeState(info, state);
    }
    if (!info.isDirect() && answer == TransferInfo::StateWrongKey)
        postEvent(ERROR, ERROR_NO_EXIST_KEY, nullptr);
    if (!info.isDirect() && info.isWrongProtocol())
        postEvent(ERROR, ERROR_FILE_WRONG_PROTOCOL, nullptr);
    prepareFiles();
    if (answer == TransferInfo::StateTransfer) {
        releaseRefusedFiles(info);
        placeWaitingFiles();
    }
    return answer;
}

void DownloadTask::placeWaitingFiles()
{
    std::vector<FileState*> waiting;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        for (FileState* file : fileStates) {
            if (file->ended && m_unplaced.count(file))
                waiting.push_back(file);
        }
    }
    // Their bytes are whole: only the move into place is tried again, before
    // the round fetches anything.
    for (FileState* file : waiting) {
        if (putInPlace(*file))
            postEvent(TRANSFERRING, TRANSFERRING_END_FILE, file);
    }
}

bool DownloadTask::transferPair(TransferInfo& primary, TransferInfo& direct)
{
    if (transfer(direct))
        return true;
    if (isCanceled())
        return false;
    return transfer(primary);
}

bool DownloadTask::transferFile(Transfer& transport, const std::string& url, FileState& file,
                                std::uint64_t offset)
{
    // A file that is not to be written is still fetched, so the transfer
    // completes, but its bytes are only counted.
    if (file.skip || file.temporary == FileState::Temporary::None)
        return transport.receiveToFile(url, file.size, std::wstring(), offset);
    // Whole, but not in place yet: its bytes are not fetched again (see
    // placeWaitingFiles).
    if (file.failure.load() == FileState::Failure::NotPlaced)
        return false;

    // The file resumes where what is really here ends, whatever the server
    // says: never past it (that would leave a gap), and what lies beyond the
    // server's count is cut off, since the server does not vouch for it.
    const std::wstring temp = temporaryPath(file);
    std::uint64_t held = 0;
    bool placed = false;
    bool ended;
    // Bytes this run wrote, or the user's file that stands in, are the
    // file's; others are only when their record says so.
    bool vouched;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        ended = file.ended;
        vouched = file.started || m_adopted.count(&file) > 0;
    }
    // Nothing to resume: the writer empties the temporary file at its first
    // byte (an empty file has none: it is cut below). A file in place
    // already is not fetched again (below).
    if (offset == 0 && !ended && file.size > 0) {
        file.doneBytes = 0;
        return transport.receiveToFile(url, file.size, temp, 0);
    }
    if (!isRegularFile(temp, &held)) {
        // Without its temporary file a file that ended is in place already:
        // nothing of it is fetched again.
        placed = ended;
        held = placed ? file.size : 0;
    } else if (!ended && !vouched && held > 0 && !keepsTemporaryBytes(file, temp)) {
        held = 0;
    }
    const std::uint64_t start = placed ? file.size : std::min(offset, held);
    if (start != offset || held > start) {
        logFormatW(boost::wformat(L"%1%: resumes at %2% (server: %3%, here: %4%)\n") % temp %
                   start % offset % held);
        if (held > start && ::truncate(native(temp).c_str(), static_cast<off_t>(start)) != 0)
            return false;
    }
    // What the file holds, not the most an earlier attempt reached.
    file.doneBytes = start;
    // The request from the end of a file in place already writes nowhere:
    // whatever an answer might carry cannot touch it.
    return transport.receiveToFile(url, file.size, placed ? std::wstring() : temp, start);
}

void DownloadTask::onFileStart(FileState& file)
{
    if (file.skip || file.temporary == FileState::Temporary::None)
        return;
    const std::wstring tempPath = temporaryPath(file);
    const std::string temp = native(tempPath);
    const std::string parent = fs::path(temp).parent_path().string();
    // Many files share a folder: it is made (or found) once.
    if (m_folders.count(parent) == 0) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (!error)
            m_folders.insert(parent);
    }
    // Noted before the first byte, so that whatever arrives can be told
    // apart from another download's bytes in a later run.
    m_records.write(tempPath, recordOf(file));
    // The first byte written makes the temporary file; one without bytes is
    // made here, empty unless something is there already (a link there is
    // left alone).
    if (file.size == 0) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
    }
}

bool DownloadTask::placeFile(FileState& file)
{
    const std::wstring temp = temporaryPath(file);
    std::uint64_t held = 0;
    if (!isRegularFile(temp, &held)) {
        notPlaced(file, ENOENT);
        return false;
    }
    if (held != file.size) {
        // Whatever the transport reported, the file is not whole: it stays a
        // temporary file and the task cannot end in success.
        logFormatW(boost::wformat(L"%1%: holds %2% of %3% bytes, not placed\n") % temp % held %
                   file.size);
        file.doneBytes = held;
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (renameFile(temp, file.path)) {
            file.failure = FileState::Failure::None;
            file.placeError = 0;
            return true;
        }
        const int error = errno;
        logFormat(boost::format("rename failed (%1%): %2%\n") % error % toUtf8(file.path));
        notPlaced(file, error);
        if (error != EACCES && error != EPERM && error != EBUSY && error != ETXTBSY)
            break;
        std::this_thread::sleep_for(Delays::scaled(Delays::RenameRetryPause));
    }
    return false;
}

void DownloadTask::notPlaced(FileState& file, int error)
{
    file.placeError = error;
    file.failure = FileState::Failure::NotPlaced;
}

void DownloadTask::onFileEnd(FileState& file)
{
    if (file.skip || !file.isComplete())
        return;
    putInPlace(file);
}

bool DownloadTask::putInPlace(FileState& file)
{
    // Until it is in place, the file counts as missing (see allFilesPlaced).
    // Files of parallel parts end at the same time: the set is only touched
    // with the files' lock.
    const bool placed = placeFile(file);
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        if (placed)
            m_unplaced.erase(&file);
        else
            m_unplaced.insert(&file);
    }
    if (!placed)
        return false;
    m_records.remove(temporaryPath(file));
    struct timespec times[2];
    if (keepFileTime && file.time > 0) {
        times[0].tv_sec = file.time;
        times[0].tv_nsec = 0;
    } else {
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_NOW;
    }
    times[1] = times[0];
    ::utimensat(AT_FDCWD, native(file.path).c_str(), times, 0);
    return true;
}

} // namespace Velkaro
