#include "velkaro/transfer/DownloadTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/WideFile.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>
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

bool isRegularFile(const std::wstring& path, std::uint64_t* size = nullptr)
{
    struct stat facts;
    const std::string text = native(path);
    if (text.empty() || ::stat(text.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return false;
    if (size)
        *size = static_cast<std::uint64_t>(facts.st_size);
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

std::wstring joinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == L'/')
        return folder + name;
    return folder + L"/" + name;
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
    if (byteLength(part) <= MaxNameBytes)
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
    if (fs::is_directory(target, error))
        return true;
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

void DownloadTask::prepareFiles()
{
    const std::wstring base = folder();
    const std::wstring suffix = TemporarySuffix;
    std::lock_guard<std::mutex> lock(filesMutex());
    for (FileState* file : fileStates) {
        if (!file->path.empty())
            continue;
        const std::wstring remoteName = file->name;
        std::wstring name = safeRelativeName(remoteName);

        // Another entry of this transfer has the path, or its temporary
        // file would be this one's path.
        auto reserved = [this, &base, &suffix](const std::wstring& candidate) {
            const std::wstring path = joinPath(base, candidate);
            return m_reserved.count(path) > 0 || m_reserved.count(path + suffix) > 0;
        };
        auto onDisk = [&base, &reserved](const std::wstring& candidate) {
            return reserved(candidate) || existsAtAll(joinPath(base, candidate));
        };

        std::uint64_t existingSize = 0;
        const bool identical = !reserved(name) && skipIdentical &&
                               isRegularFile(joinPath(base, name), &existingSize) &&
                               existingSize == file->size;
        if (!identical) {
            if (renameOnConflict)
                name = uniqueFileName(name, onDisk);
            else if (reserved(name))
                name = uniqueFileName(name, reserved);
        }
        const std::wstring path = joinPath(base, name);
        file->name = name;
        file->path = path;

        std::wstring leaf;
        std::wstring folderPart;
        splitName(path, folderPart, leaf);
        if (byteLength(leaf) + suffix.size() < 256)
            file->tempPath = path + suffix;
        else
            file->tempPath = folderPart + fromUtf8(md5HexW(path)) + suffix;
        m_reserved.insert(path);
        m_reserved.insert(file->tempPath);

        if (excluded(remoteName))
            file->skip = true;
        if (identical && !file->skip && renameFile(path, file->tempPath))
            m_adopted.insert(file);
    }
}

int DownloadTask::request()
{
    if (!ensureDownloadFolder()) {
        postEvent(ERROR, ERROR_FILE_NO_DOWNLOAD_PATH, nullptr);
        return 0;
    }
    const int status = TransferTask::request();
    cleanUp();
    if (status == 0 && !isCanceled()) {
        struct statvfs facts;
        const std::string path = native(folder());
        if (::statvfs(path.c_str(), &facts) == 0 && facts.f_bavail == 0)
            postEvent(ERROR, ERROR_FILE_NO_DISK_SPACE, nullptr);
    }
    return status;
}

void DownloadTask::cleanUp()
{
    std::lock_guard<std::mutex> lock(filesMutex());
    for (FileState* file : fileStates) {
        if (file->ended || file->tempPath.empty())
            continue;
        if (m_adopted.count(file)) {
            // The user's own file goes back to its name.
            if (!existsAtAll(file->path) && isRegularFile(file->tempPath))
                renameFile(file->tempPath, file->path);
        } else if (isCanceled() && !file->skip && isRegularFile(file->tempPath)) {
            // A canceled download leaves nothing behind.
            std::remove(native(file->tempPath).c_str());
        }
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
    prepareFiles();
    return answer;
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
    return transport.receiveToFile(url, file.size, file.skip ? std::wstring() : file.tempPath,
                                   offset);
}

void DownloadTask::onFileStart(FileState& file)
{
    if (file.skip || file.tempPath.empty())
        return;
    std::error_code error;
    const fs::path temp(native(file.tempPath));
    fs::create_directories(temp.parent_path(), error);
    if (!existsAtAll(file.tempPath)) {
        WideFile created;
        created.open(file.tempPath, WideFile::Mode::Write);
    }
}

void DownloadTask::onFileEnd(FileState& file)
{
    if (file.skip || !isRegularFile(file.tempPath) || !file.isComplete())
        return;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (renameFile(file.tempPath, file.path))
            break;
        const int error = errno;
        logFormat(boost::format("rename failed (%1%): %2%\n") % error % toUtf8(file.path));
        if (error != EACCES && error != EPERM && error != EBUSY && error != ETXTBSY)
            break;
        std::this_thread::sleep_for(Delays::scaled(Delays::RenameRetryPause));
    }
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
}

} // namespace Velkaro
