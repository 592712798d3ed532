#include "velkaro/transfer/DownloadTask.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FolderListing.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/WideFile.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/format.hpp>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>

namespace Velkaro {

namespace fs = std::filesystem;

namespace {

std::string native(const std::wstring& path)
{
    return WideFile::nativePath(path);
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
    case ERROR_FILE_NO_FREE_NAME:
        return "ERROR_FILE_NO_FREE_NAME";
    case PREPARING_NO_RESUME:
        return "PREPARING_NO_RESUME";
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

void DownloadTask::leaveUnnamed(FileState& file, int error)
{
    logFormatW(boost::wformat(L"%1%: %2%, not written\n") % file.name %
               (error == ENAMETOOLONG ? L"the name is too long for the folder"
                                      : L"every numbered name is taken"));
    file.placeError = error;
    m_unnamed.insert(&file);
    m_adopted.erase(&file);
    // Reported whole, so that nothing of it is sent; the task still fails.
    file.skip = true;
    file.temporary = FileState::Temporary::None;
    file.path.clear();
}

bool DownloadTask::heldFacts(const FileState& file, std::uint64_t& size, int& time) const
{
    ReceiveFolder::Facts facts;
    bool known;
    if (file.temporary != FileState::Temporary::None && !file.isComplete()) {
        // Bytes toward the file count only in a file this download made, or
        // that its record names (an answer without the sender's times comes
        // before they are judged: see transferFile).
        const std::string name = m_naming.temporaryName(file);
        const TemporaryRecords::Entry* entry = m_records.find(name);
        known = m_receiveFolder.ownFacts(name, facts);
        if (!known && entry) {
            const std::optional<ReceiveFolder::ProvenPrefix> written =
                m_receiveFolder.written(name, entry->noted, facts);
            known = written.has_value();
            facts.size = written ? written->length : 0;
        }
    } else {
        // A whole file where it belongs (or the user's, taken as received).
        const std::string name =
            file.path.empty() ? std::string() : m_naming.relativeName(file.path);
        known = !name.empty() && (m_receiveFolder.isAt(name, file.placed.made, facts, &m_looks) ||
                                  m_receiveFolder.facts(name, facts, &m_looks));
    }
    if (known) {
        size = facts.size;
        time = facts.time;
    }
    return true;
}

void DownloadTask::cutBack(FileState& file, std::uint64_t kept)
{
    if (file.temporary == FileState::Temporary::None)
        return;
    const std::string name = m_naming.temporaryName(file);
    if (m_receiveFolder.made(name) && !m_receiveFolder.cutBack(name, kept))
        logFormat(boost::format("cannot cut back %1%: %2%\n") % name % std::strerror(errno));
}

void DownloadTask::noResume(const std::string& why)
{
    std::lock_guard<std::mutex> lock(m_noResumeMutex);
    if (!m_noResume.empty() || !keepsUnfinishedFiles())
        return;
    m_noResume = why;
    logText(("a file cut off will start over: " + why + "\n").c_str());
}

void DownloadTask::tellNoResume()
{
    {
        std::lock_guard<std::mutex> lock(m_noResumeMutex);
        if (m_noResume.empty() || m_noResumeTold)
            return;
        m_noResumeTold = true;
    }
    postEvent(PREPARING, PREPARING_NO_RESUME, &m_noResume);
}

std::string DownloadTask::recordWriteFailure() const
{
    return "the notes on unfinished files cannot be written in " + m_records.location();
}

void DownloadTask::takeRecord()
{
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        if (m_recordTaken || fileStates.empty())
            return;
        m_recordTaken = true;
    }
    // Also a download that keeps nothing for later takes it: what a run of
    // it killed on the way left there is found by the next one.
    switch (m_records.take(key, m_receiveFolder.canonicalPath(), expiresTime,
                           [this] { return isCanceled(); })) {
    case TemporaryRecords::Taken::Held: {
        std::lock_guard<std::mutex> lock(filesMutex());
        m_recordStale = true;
        return;
    }
    case TemporaryRecords::Taken::Off:
        return;
    case TemporaryRecords::Taken::Busy:
        noResume("another receive of this key into this folder is running");
        break;
    case TemporaryRecords::Taken::Unavailable:
        noResume("the notes on unfinished files cannot be kept in " + m_records.location());
        break;
    }
    tellNoResume();
}

std::string DownloadTask::recordText(bool madeOnly, bool withPlaced) const
{
    std::string text;
    for (const FileState* file : fileStates) {
        if (file->skip || file->path.empty())
            continue;
        const std::string name = m_naming.relativeName(file->path);
        if (file->placed.made.known()) {
            if (withPlaced)
                TemporaryRecords::addPlaced(text, toUtf8(file->name),
                                            {name, file->size, file->time, file->placed});
            continue;
        }
        if (file->temporary == FileState::Temporary::None)
            continue;
        const std::string temp = m_naming.temporaryName(*file);
        // What was noted of its bytes goes with it, up to the last written.
        const std::optional<NotedFile> noted = m_receiveFolder.noted(temp);
        // Named before it is made, so that a note of its making finds it.
        if (noted || (!madeOnly && !file->ended))
            TemporaryRecords::add(text, temp,
                                  {file->size, file->time, noted.value_or(NotedFile())});
    }
    {
        std::lock_guard<std::mutex> lock(m_claimsMutex);
        for (const auto& [senderName, claim] : m_claims)
            TemporaryRecords::addClaim(text, senderName, claim);
    }
    addEarlierLeftovers(text);
    return text;
}

void DownloadTask::addEarlierLeftovers(std::string& text) const
{
    // Bytes of an earlier run that this list does not name are still this
    // download's, while they are there.
    ReceiveFolder::Facts facts;
    for (const auto& [name, entry] : m_records.entries()) {
        if (!m_naming.isGivenOut(name) && m_receiveFolder.written(name, entry.noted, facts))
            TemporaryRecords::add(text, name, entry);
    }
}

void DownloadTask::storeRecord()
{
    if (!m_records.isHeld())
        return;
    m_recordStale = false;
    ++m_recordStores;
    std::lock_guard<std::shared_mutex> storing(m_recordWrite);
    if (!m_records.store(recordText(false, true)))
        noResume(recordWriteFailure());
}

void DownloadTask::finishRecord(bool complete)
{
    const bool keeps = keepsUnfinishedFiles();
    if (m_preparingCut && m_records.isHeld()) {
        // What the record names was not all looked at: it stays as it is
        // (with whatever this run noted of its own files since), for the
        // next run to judge.
        m_records.release(false);
        for (const std::string& name : m_receiveFolder.ownNames()) {
            if (keeps)
                m_receiveFolder.release(name);
            else
                m_receiveFolder.removeOwn(name);
        }
        return;
    }
    std::string text;
    {
        // Once all is in place nothing of it is to be gone on from. A
        // download that keeps nothing of its own still keeps the record of
        // what earlier runs left, as long as anything of that is left.
        std::lock_guard<std::mutex> lock(filesMutex());
        if (keeps)
            text = recordText(true, !complete);
        else
            addEarlierLeftovers(text);
    }
    if (m_records.isHeld() && !text.empty()) {
        if (m_records.store(text)) {
            m_records.release(false);
            if (keeps) {
                // No longer written: a later receive may take them up.
                for (const std::string& name : m_receiveFolder.ownNames())
                    m_receiveFolder.release(name);
                return;
            }
        } else {
            noResume(recordWriteFailure());
            tellNoResume();
        }
    }
    m_records.release(true);
    {
        // A whole file that could not be placed stays as it is.
        std::lock_guard<std::mutex> lock(filesMutex());
        for (const FileState* file : fileStates) {
            if (file->ended && !file->skip && file->temporary != FileState::Temporary::None)
                m_receiveFolder.release(m_naming.temporaryName(*file));
        }
    }
    // Bytes that no record explains could never be gone on from, whichever
    // entry (also one that left the list) they were made for.
    for (const std::string& name : m_receiveFolder.ownNames())
        m_receiveFolder.removeOwn(name);
}

DownloadTask::HeldBytes DownloadTask::judgeHeldBytes(const FileState& file, const std::string& name)
{
    const TemporaryRecords::Entry* entry = m_records.find(name);
    if (!entry)
        return HeldBytes::Foreign;
    if (!m_receiveFolder.adopt(name, entry->noted)) {
        if (m_receiveFolder.readingStopped())
            return HeldBytes::Undecided;
        // Another file took the name since, or the bytes there are not
        // those written: whoever made them owns them.
        m_records.forget(name);
        m_recordStale = true;
        return HeldBytes::Foreign;
    }
    if (entry->sameSource(file.size, file.time))
        return HeldBytes::Own;
    // The same key sent again after the sender's file changed (its size or
    // time): the bytes held are of the old file and would be spliced with
    // the new one's.
    logFormat(boost::format("%1%: another version of the file, started over\n") % name);
    m_receiveFolder.removeOwn(name);
    m_records.forget(name);
    m_recordStale = true;
    return HeldBytes::Dropped;
}

const TemporaryRecords::Placed* DownloadTask::placedNote(const FileState& file) const
{
    const TemporaryRecords::Placed* placed = m_records.placed(toUtf8(file.name));
    if (!placed || placed->size != file.size || placed->time != file.time)
        return nullptr;
    return placed;
}

bool DownloadTask::awaitsPreparing(const FileState& file) const
{
    return file.path.empty() && !m_unnamed.count(const_cast<FileState*>(&file));
}

const TemporaryRecords::Placed* DownloadTask::placedToTakeUp(const FileState& file) const
{
    if (!m_records.anyPlaced() || !keepsUnfinishedFiles())
        return nullptr;
    const TemporaryRecords::Placed* placed = placedNote(file);
    // The name as the sender gave it decides whether the file is wanted.
    if (!placed || m_naming.isReserved(fromUtf8(placed->name)) || excluded(file.name))
        return nullptr;
    return placed;
}

bool DownloadTask::adoptPlaced(FileState& file)
{
    const TemporaryRecords::Placed* placed = placedToTakeUp(file);
    if (!placed)
        return false;
    ReceiveFolder::Facts facts;
    const ReceiveFolder::Placement placement =
        m_receiveFolder.isPlaced(placed->name, placed->noted, file.size, keptTime(file), facts);
    if (placement == ReceiveFolder::Placement::None)
        return adoptClaimed(file, *placed);
    // A run killed between the move and setting the time left the file
    // with the time it was written at.
    struct timespec times[2];
    if (placement == ReceiveFolder::Placement::TimeLost && placedTimes(file, times))
        m_receiveFolder.setTimes(placed->name, placed->noted.made, times);
    m_naming.assignPaths(file, fromUtf8(placed->name), true, nullptr);
    file.placed = placed->noted;
    // Reported with its own size and time: nothing of it is fetched again.
    file.temporary = FileState::Temporary::None;
    m_adopted.insert(&file);
    return true;
}

bool DownloadTask::adoptClaimed(FileState& file, const TemporaryRecords::Placed& placed)
{
    const TemporaryRecords::Claim* claim = m_records.claim(toUtf8(file.name));
    if (!claim || claim->name != placed.name || m_receiveFolder.made(claim->temporary))
        return false;
    // The temporary file the record names, noted as the file it was to move.
    const TemporaryRecords::Entry* entry = m_records.find(claim->temporary);
    if (!entry || !entry->sameSource(file.size, file.time) ||
        entry->noted.made != placed.noted.made)
        return false;
    ReceiveFolder::Claim claimed{claim->since, std::nullopt};
    if (claim->made) {
        ReceiveFolder::Facts made;
        made.size = claim->made->size;
        made.timeNs = claim->made->timeNs;
        made.changeNs = claim->made->changeNs;
        made.identity = claim->made->identity;
        claimed.made = made;
    }
    struct timespec times[2];
    const bool timed = placedTimes(file, times);
    ReceiveFolder::Facts held;
    if (!m_receiveFolder.placeClaimed(claim->temporary, claim->name, entry->noted, file.size,
                                      claimed, held, timed ? times : nullptr))
        return false;
    logFormat(boost::format("%1%: moved over the empty file that claimed its name, as a run cut "
                            "off in between was to\n") %
              claim->name);
    m_naming.assignPaths(file, fromUtf8(claim->name), true, nullptr);
    file.placed = entry->noted;
    file.placed.made = held.identity;
    file.temporary = FileState::Temporary::None;
    m_adopted.insert(&file);
    m_records.forget(claim->temporary);
    return true;
}

bool DownloadTask::proveEarlierFiles()
{
    struct PlacedFile
    {
        std::string name;
        NotedFile noted;
        std::uint64_t size;
        int time;
    };
    std::vector<PlacedFile> placed;
    std::vector<std::pair<std::string, NotedFile>> written;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        bool preparing = false;
        for (const FileState* file : fileStates) {
            if (!awaitsPreparing(*file))
                continue;
            preparing = true;
            if (const TemporaryRecords::Placed* note = placedToTakeUp(*file))
                placed.push_back({note->name, note->noted, file->size, keptTime(*file)});
        }
        if (!preparing)
            return true;
        // Any of them may take up any leftover of the record.
        for (const auto& [name, entry] : m_records.entries()) {
            if (!m_receiveFolder.made(name))
                written.emplace_back(name, entry.noted);
        }
    }
    // What they find is kept for as long as the files stay as they are:
    // asked the same under the lock, the folder reads nothing again.
    ReceiveFolder::Facts facts;
    for (const PlacedFile& file : placed)
        m_receiveFolder.isPlaced(file.name, file.noted, file.size, file.time, facts);
    for (const auto& [name, noted] : written)
        m_receiveFolder.written(name, noted, facts);
    return !m_receiveFolder.readingStopped();
}

void DownloadTask::prepareFiles()
{
    takeRecord();
    // Where the file system cannot tell its files apart, taking up an
    // earlier run's files reads them back whole: not while the window and
    // the transports wait on the files' lock, and not past a cancel.
    if (!proveEarlierFiles()) {
        m_preparingCut = true;
        return;
    }
    const std::wstring base = folder();
    // Most names are new: the folders are read once instead of every name
    // looked at.
    FolderListing listing;
    std::lock_guard<std::mutex> lock(filesMutex());
    for (FileState* file : fileStates) {
        if (!awaitsPreparing(*file))
            continue;
        // A file changed since it was read back is read again here; a cancel
        // gives that up, and leaves the rest for the next run.
        if (m_receiveFolder.readingStopped()) {
            m_preparingCut = true;
            return;
        }
        if (adoptPlaced(*file)) {
            m_recordStale = true;
            continue;
        }
        // The name as the sender gave it decides whether the file is wanted;
        // assignPaths replaces it.
        const bool unwanted = excluded(file->name);
        bool tooLong = false;
        const std::optional<std::wstring> resolved = m_naming.resolveName(file->name, &tooLong);
        if (!resolved) {
            leaveUnnamed(*file, tooLong ? ENAMETOOLONG : EEXIST);
            continue;
        }
        const std::wstring& name = *resolved;
        const std::wstring path = FilePath::join(base, name);
        const bool present = listing.exists(native(path));
        ReceiveFolder::Facts existing;
        // A file counts as received only with the sender's size and time:
        // the size alone says nothing of the bytes (and a time of 0 is no
        // time at all). It stays where it is, and is never written.
        const bool identical =
            skipIdentical && present && file->time != 0 &&
            m_receiveFolder.facts(toUtf8(name), existing) && existing.size == file->size &&
            m_receiveFolder.sameTime(existing.time, file->time) && !m_naming.isReserved(name);
        if (!m_naming.assignPaths(*file, name, identical, &listing)) {
            leaveUnnamed(*file);
            continue;
        }
        m_recordStale = true;
        if (unwanted)
            file->skip = true;
        if (file->skip)
            continue;
        if (identical) {
            // Reported with its own size and time: nothing of it is fetched.
            file->temporary = FileState::Temporary::None;
            m_adopted.insert(file);
            continue;
        }
        const std::string temp = m_naming.temporaryName(*file);
        // Held bytes of this key: once the answer names the sender's time,
        // bytes of another version of the file are dropped before they are
        // reported as held. (A list without times, from before the sender's
        // own, is judged when the bytes move.)
        if (file->time != 0 && listing.exists(native(ReceiveNaming::temporaryPath(*file))) &&
            !m_receiveFolder.made(temp))
            judgeHeldBytes(*file, temp);
    }
    if (m_receiveFolder.readingStopped()) {
        m_preparingCut = true;
        return;
    }
    if (m_recordStale)
        storeRecord();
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
        // The server does not take the user's file as received: it stays as
        // it is, and the download gets a file of its own, placed by the
        // conflict rule like any other.
        logFormatW(boost::wformat(L"not taken as received, fetched anew: %1%\n") %
                   file->path.str());
        m_adopted.erase(file);
        file->placed = NotedFile();
        if (!m_naming.nameAnew(*file))
            leaveUnnamed(*file);
        m_recordStale = true;
    }
    storeRecord();
}

bool DownloadTask::allFilesPlaced() const
{
    std::lock_guard<std::mutex> lock(filesMutex());
    for (const FileState* file : fileStates) {
        if (m_unnamed.count(const_cast<FileState*>(file)))
            return false;
        if (file->skip || m_adopted.count(const_cast<FileState*>(file)))
            continue;
        if (!file->ended || m_unplaced.count(const_cast<FileState*>(file)))
            return false;
    }
    return true;
}

int DownloadTask::request()
{
    if (!ensureDownloadFolder() || !m_receiveFolder.open(native(folder()))) {
        postEvent(ERROR, ERROR_FILE_NO_DOWNLOAD_PATH, nullptr);
        return 0;
    }
    m_prefix = native(FilePath::join(folder(), L""));
    m_naming.setFolder(folder(), renameOnConflict);
    m_receiveFolder.stopReadingWhen([this] { return isCanceled(); });
    m_preparingCut = false;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        m_recordTaken = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_noResumeMutex);
        m_noResume.clear();
        m_noResumeTold = false;
    }
    int status = TransferTask::request();
    bool unnamed;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        unnamed = !m_unnamed.empty();
    }
    if (status == 200 && !isCanceled() && !allFilesPlaced()) {
        if (unnamed) {
            postEvent(ERROR, ERROR_FILE_NO_FREE_NAME, nullptr);
        } else {
            // The transfer server called the transfer complete while files
            // are missing bytes: that is not a success.
            logText("transfer ended with files incomplete\n");
            postEvent(ERROR, ERROR_FILE_WRONG_PROTOCOL, nullptr);
        }
        status = 0;
    }
    finishRecord(status == 200);
    if (status == 0 && !isCanceled()) {
        struct statvfs facts;
        const std::string path = native(folder());
        if (::statvfs(path.c_str(), &facts) == 0 && facts.f_bavail == 0)
            postEvent(ERROR, ERROR_FILE_NO_DISK_SPACE, nullptr);
    }
    return status;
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
    expiresTime = jsonGetInt64(answer, "expires_time", 0);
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
    // Files are matched by position: a file named otherwise at a position it
    // had before would get another file's bytes.
    const auto reordered = [this] {
        std::lock_guard<std::mutex> lock(filesMutex());
        return renamedEntries() > 0;
    };
    std::string answer;
    if (std::string(state) == TransferInfo::StateTransfer && skipIdentical && first) {
        answer = exchangeHeld(info, TransferInfo::StateQuery);
        if (answer == TransferInfo::StateQuery) {
            prepareFiles();
            answer = exchangeHeld(info, TransferInfo::StateTransfer);
        }
    } else {
        answer = exchangeHeld(info, state);
    }
    if (reordered()) {
        logText("the transfer server named files otherwise at the same positions\n");
        postEvent(ERROR, ERROR_FILE_WRONG_PROTOCOL, nullptr);
        exchangeHeld(info, TransferInfo::StateFail);
        return TransferInfo::StateFail;
    }
    if (!info.isDirect() && answer == TransferInfo::StateWrongKey)
        postEvent(ERROR, ERROR_NO_EXIST_KEY, nullptr);
    if (!info.isDirect() && info.isWrongProtocol())
        postEvent(ERROR, ERROR_FILE_WRONG_PROTOCOL, nullptr);
    prepareFiles();
    if (answer == TransferInfo::StateTransfer) {
        releaseRefusedFiles(info);
        placeWaitingFiles(info.allFilesHeld());
    }
    tellNoResume();
    return answer;
}

std::string DownloadTask::exchangeHeld(TransferInfo& info, const char* state)
{
    {
        // What the folder holds is looked at anew at every exchange.
        std::lock_guard<std::mutex> lock(filesMutex());
        m_looks.clear();
    }
    return TransferTask::exchangeState(info, state);
}

void DownloadTask::placeWaitingFiles(bool onlyWaiting)
{
    // A round that only waits on the folder lasts as long as an ordinary
    // round whose transport tries a file again: rounds go at the same pace
    // whatever the folder answers, not as fast as the transfer server
    // answers, and the time the folder is given runs out before a server's
    // count of rounds does.
    const auto roundEnd =
        std::chrono::steady_clock::now() + Delays::scaled(Delays::TransferRetryWindow);
    const auto pause = Delays::scaled(Delays::RenameRetryPause);
    for (;;) {
        std::vector<FileState*> waiting;
        {
            std::lock_guard<std::mutex> lock(filesMutex());
            for (FileState* file : fileStates) {
                if (file->ended && m_unplaced.count(file))
                    waiting.push_back(file);
            }
        }
        // Their bytes are whole: only the move into place is tried again,
        // once each, before the round fetches anything.
        bool left = false;
        for (FileState* file : waiting) {
            if (isCanceled())
                return;
            if (putInPlace(*file))
                postEvent(TRANSFERRING, TRANSFERRING_END_FILE, file);
            else
                left = true;
        }
        if (!left || !onlyWaiting || !roundsCanComplete() ||
            std::chrono::steady_clock::now() + pause >= roundEnd)
            return;
        // Also a file that gave up at once (not whole, no free name) is
        // tried no faster than that; a cancel ends the wait.
        if (!sleepFor(pause))
            return;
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

bool DownloadTask::openReceived(std::string& path, WideFile::Mode mode, WideFile& file,
                                WriteWatch& watch)
{
    if (path.compare(0, m_prefix.size(), m_prefix) != 0)
        return false;
    std::string name = path.substr(m_prefix.size());
    // With its size its last stretch is noted as its last byte is written,
    // however short: a run killed before the move knows the whole file.
    std::uint64_t size = 0;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        if (const FileState* receiving = m_naming.claimant(name, fileStates))
            size = receiving->size;
    }
    int fd;
    if (mode == WideFile::Mode::Create) {
        fd = claimTemporary(name);
        path = m_prefix + name;
    } else {
        // Bytes this download goes on from, while they are the file it made.
        fd = m_receiveFolder.openOwn(name);
    }
    if (fd < 0)
        return false;
    file.adopt(fd);
    // What the bytes show is noted as they are written: a later run knows
    // them by it where the file system cannot tell its files apart.
    watch =
        m_receiveFolder.watch(name, size, [this, name](std::uint64_t start, const auto& stretch) {
            std::shared_lock<std::shared_mutex> noting(m_recordWrite);
            if (!m_records.noteStretch(name, start, stretch)) {
                noting.unlock();
                noResume(recordWriteFailure());
                tellNoResume();
            }
        });
    return true;
}

int DownloadTask::claimTemporary(std::string& name)
{
    // A name taken here is not in the record until the next store.
    std::optional<TemporaryRecords::Entry> renamed;
    for (;;) {
        FileIdentity made;
        const int fd = m_receiveFolder.create(name, &made);
        if (fd >= 0) {
            // Noted at once: a run killed now leaves bytes the next one
            // knows as its own. Not between a store's text and its rename.
            std::shared_lock<std::shared_mutex> noting(m_recordWrite);
            bool noted;
            if (renamed) {
                renamed->noted.made = made;
                noted = m_records.noteEntry(name, *renamed);
            } else {
                noted = m_records.noteMade(name, made);
            }
            noting.unlock();
            if (!noted) {
                noResume(recordWriteFailure());
                tellNoResume();
            }
            return fd;
        }
        // Another download made the file first, or a folder of the name is
        // there as a file or a link: the next numbered name.
        const int error = errno;
        std::lock_guard<std::mutex> lock(filesMutex());
        FileState* file = m_naming.claimant(name, fileStates);
        if (error != EEXIST && error != ENOTDIR && error != ELOOP && error != ENOENT) {
            // The folder refuses the name (a FAT drive refuses some
            // characters) or any new file: the file says why.
            logFormat(boost::format("%1%: cannot be created: %2%\n") % name % std::strerror(error));
            if (file) {
                file->placeError = error;
                file->failure = FileState::Failure::NotCreated;
            }
            return -1;
        }
        if (!file)
            return -1;
        name = m_naming.renumber(name, *file, error != EEXIST);
        if (name.empty()) {
            leaveUnnamed(*file);
            return -1;
        }
        m_recordStale = true;
        renamed = TemporaryRecords::Entry{file->size, file->time, NotedFile()};
    }
}

bool DownloadTask::transferFile(Transfer& transport, const std::string& url, FileState& file,
                                std::uint64_t offset)
{
    // Whole, but not in place yet: its bytes are not fetched again (see
    // placeWaitingFiles).
    if (file.failure.load() == FileState::Failure::NotPlaced)
        return false;
    // The folder may make now what it refused before.
    FileState::Failure notCreated = FileState::Failure::NotCreated;
    file.failure.compare_exchange_strong(notCreated, FileState::Failure::None);
    if (!transport.hasFileOpener())
        transport.setFileOpener(
            [this](std::string& path, WideFile::Mode mode, WideFile& opened, WriteWatch& watch) {
                return openReceived(path, mode, opened, watch);
            });
    std::wstring temp;
    std::string name;
    bool ended;
    bool placedBefore = false;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        ended = file.ended;
        if (!ended && file.temporary == FileState::Temporary::None) {
            // Put in place by an earlier run, also where that is no longer
            // proven and the file was taken as it is (the user wrote over it
            // in place and put its time back): the sender saw it end.
            const TemporaryRecords::Placed* note =
                m_adopted.count(&file) ? placedNote(file) : nullptr;
            placedBefore = file.placed.made.known() ||
                           (note && note->name == m_naming.relativeName(file.path));
        }
        // A file that is not to be written is still fetched, so the transfer
        // completes, but its bytes are only counted.
        if (!file.skip && file.temporary != FileState::Temporary::None) {
            temp = ReceiveNaming::temporaryPath(file);
            name = m_naming.temporaryName(file);
        }
    }
    if (temp.empty()) {
        if (placedBefore && offset >= file.size && endHeldFile(transport, url, file))
            return true;
        return transport.receiveToFile(url, file.size, std::wstring(), offset);
    }

    ReceiveFolder::Facts facts;
    bool ours = m_receiveFolder.ownFacts(name, facts);
    if (offset == 0 && !ended && file.size > 0) {
        // Nothing to resume: the writer makes the temporary file at its first
        // byte, which claims the name. What this download left there in an
        // earlier round (or run) goes first.
        if (!ours && m_records.find(name)) {
            std::lock_guard<std::mutex> lock(filesMutex());
            const HeldBytes held = judgeHeldBytes(file, name);
            if (held == HeldBytes::Undecided)
                return false;
            ours = held == HeldBytes::Own;
        }
        if (ours)
            m_receiveFolder.removeOwn(name);
        file.doneBytes = 0;
        return transport.receiveToFile(url, file.size, temp, 0);
    }
    // The file resumes where what is really here ends, whatever the server
    // says: never past it (that would leave a gap), and what lies beyond the
    // server's count is cut off, since the server does not vouch for it.
    if (!ours && !ended && m_receiveFolder.facts(name, facts)) {
        // Bytes this run did not write are this download's only when its
        // record says so; someone else's stay, and this file takes another
        // name when its first byte comes.
        std::lock_guard<std::mutex> lock(filesMutex());
        const HeldBytes held = judgeHeldBytes(file, name);
        if (held == HeldBytes::Undecided)
            return false;
        // Taken over, it may hold less than before: only what is vouched for.
        ours = held == HeldBytes::Own && m_receiveFolder.ownFacts(name, facts);
    }
    // Without its own temporary file a file that ended is in place already:
    // nothing of it is fetched again.
    const bool placed = ended && !ours;
    const std::uint64_t held = placed ? file.size : ours ? facts.size : 0;
    const std::uint64_t start = placed ? file.size : std::min(offset, held);
    if (!ended && ours && file.size > 0 && held == file.size && start == file.size &&
        endHeldFile(transport, url, file))
        return true;
    if (!placed && ours && start == 0 && !ended) {
        // Nothing of it is kept: the writer makes the file anew at its first
        // byte (which claims the name again).
        m_receiveFolder.removeOwn(name);
    } else if (start != offset || held > start) {
        logFormatW(boost::wformat(L"%1%: resumes at %2% (server: %3%, here: %4%)\n") % temp %
                   start % offset % held);
        if (held > start && !m_receiveFolder.cutBack(name, start))
            return false;
    }
    if (!placed && file.size == 0 && !ours) {
        // No byte will make it: an empty file is made here.
        std::string claimed = name;
        const int fd = claimTemporary(claimed);
        if (fd < 0)
            return false;
        ::close(fd);
        temp = fromUtf8(m_prefix + claimed);
    }
    // What the file holds, not the most an earlier attempt reached.
    file.doneBytes = start;
    // The request from the end of a file in place already writes nowhere:
    // whatever an answer might carry cannot touch it.
    return transport.receiveToFile(url, file.size, placed ? std::wstring() : temp, start);
}

bool DownloadTask::endHeldFile(Transfer& transport, const std::string& url, const FileState& file)
{
    // Where this side serves, the sender's word ends the file as any other.
    if (dynamic_cast<const HttpServer*>(&transport))
        return false;
    // Held whole since an earlier run: the sender counts it sent, and a
    // sender that saw it end serves nothing of it. Nothing is asked for; the
    // file ends here, as the empty answer would end it.
    transport.notify(url, file.size, file.size, Transfer::EventStart);
    transport.notify(url, file.size, file.size, Transfer::EventEnd);
    return true;
}

bool DownloadTask::placeFile(FileState& file, const std::string& temp, const NotedFile& whole)
{
    std::string name;
    std::string senderName;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        name = m_naming.relativeName(file.path);
        senderName = toUtf8(file.name);
    }
    struct timespec times[2];
    placedTimes(file, times);
    for (;;) {
        // Overwriting replaces what is there on purpose; otherwise a file
        // that appeared at the name meanwhile stays, and this one takes the
        // next free name.
        ReceiveFolder::Facts held;
        const int error = m_receiveFolder.place(
            temp, name, file.size, held, !renameOnConflict, times,
            [&](const ReceiveFolder::Facts* made) { noteClaim(senderName, temp, name, made); });
        {
            std::lock_guard<std::mutex> lock(m_claimsMutex);
            m_claims.erase(senderName);
        }
        if (error == ReceiveFolder::NotWhole) {
            // Whatever the transport reported, the file is not whole: it
            // stays a temporary file and the task cannot end in success.
            logFormat(boost::format("%1%: holds %2% of %3% bytes, not placed\n") % temp %
                      held.size % file.size);
            file.doneBytes = held.size;
            return false;
        }
        if (error == 0) {
            std::lock_guard<std::mutex> lock(filesMutex());
            if (m_naming.relativeName(file.path) != name)
                file.path.assign(m_naming.sharedFolder(), fromUtf8(name));
            file.placed = whole;
            file.placed.made = held.identity;
            file.failure = FileState::Failure::None;
            file.placeError = 0;
            return true;
        }
        if (error != EEXIST) {
            // Whatever the folder answers, it may answer otherwise a little
            // later (a scanner holding the file, rights or a mount being
            // mended): the file waits, and is tried again after a pause (see
            // placeWaitingFiles).
            logFormat(boost::format("rename failed (%1%): %2%\n") % error % name);
            notPlaced(file, error);
            return false;
        }
        std::lock_guard<std::mutex> lock(filesMutex());
        const std::wstring next = m_naming.takeNumberedName(file);
        if (next.empty()) {
            // Every numbered name was taken meanwhile: the file stays whole
            // where it is, and is not called done.
            logFormat(boost::format("%1%: every numbered name is taken, not placed\n") % name);
            notPlaced(file, EEXIST);
            return false;
        }
        logFormat(boost::format("%1%: the name was taken meanwhile\n") % name);
        name = toUtf8(next);
    }
}

void DownloadTask::noteClaim(const std::string& senderName, const std::string& temp,
                             const std::string& name, const ReceiveFolder::Facts* made)
{
    std::shared_lock<std::shared_mutex> noting(m_recordWrite);
    bool noted;
    {
        std::lock_guard<std::mutex> lock(m_claimsMutex);
        if (!made) {
            TemporaryRecords::Claim& claim = m_claims[senderName];
            claim = {temp, name, static_cast<std::int64_t>(std::time(nullptr)), std::nullopt};
            noted = m_records.noteClaim(senderName, claim);
        } else {
            const TemporaryRecords::Found found{made->size, made->timeNs, made->changeNs,
                                                made->identity};
            m_claims[senderName].made = found;
            noted = m_records.noteClaimed(senderName, found);
        }
    }
    if (!noted) {
        noting.unlock();
        noResume(recordWriteFailure());
        tellNoResume();
    }
}

int DownloadTask::keptTime(const FileState& file) const
{
    return keepFileTime && file.time > 0 ? file.time : 0;
}

bool DownloadTask::placedTimes(const FileState& file, struct timespec times[2]) const
{
    const int senders = keptTime(file);
    times[0].tv_sec = senders;
    times[0].tv_nsec = senders != 0 ? 0 : UTIME_NOW;
    times[1] = times[0];
    return senders != 0;
}

void DownloadTask::notPlaced(FileState& file, int error)
{
    file.placeError = error;
    file.failure = FileState::Failure::NotPlaced;
}

void DownloadTask::onFileEnd(FileState& file)
{
    if (file.skip || !file.isComplete() || file.temporary == FileState::Temporary::None)
        return;
    putInPlace(file);
}

bool DownloadTask::putInPlace(FileState& file)
{
    // Noted before the move, by the identity the move keeps and stretches
    // that cover the whole file: a run killed in between knows the file as
    // its own, in place or not. A file that took another name meanwhile is
    // noted again, and so is one whose note went with a record written anew
    // since; a file that waits is not noted again at every try.
    std::string noted;
    std::uint64_t stores;
    std::string temp;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        stores = m_recordStores;
        const auto waiting = m_unplaced.find(&file);
        if (waiting != m_unplaced.end() && waiting->second.stores == stores)
            noted = waiting->second.noted;
        temp = m_naming.temporaryName(file);
    }
    // Known later by its stretches where its identity cannot tell.
    const NotedFile whole = m_receiveFolder.noted(temp, file.size).value_or(NotedFile());
    noted = notePlaced(file, noted, whole);
    // Until it is in place, the file counts as missing (see allFilesPlaced).
    // Files of parallel parts end at the same time: the set is only touched
    // with the files' lock.
    const bool placed = placeFile(file, temp, whole);
    if (placed)
        notePlaced(file, noted, whole);
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        if (placed) {
            m_unplaced.erase(&file);
        } else {
            if (m_unplaced.empty())
                m_unplacedSince = std::chrono::steady_clock::now();
            m_unplaced[&file] = Unplaced{noted, stores};
        }
    }
    return placed;
}

std::string DownloadTask::notePlaced(const FileState& file, const std::string& noted,
                                     const NotedFile& whole)
{
    std::string senderName;
    TemporaryRecords::Placed placed;
    {
        std::lock_guard<std::mutex> lock(filesMutex());
        placed.name = m_naming.relativeName(file.path);
        if (placed.name == noted)
            return noted;
        senderName = toUtf8(file.name);
        placed.size = file.size;
        placed.time = file.time;
        placed.noted = file.placed.made.known() ? file.placed : whole;
    }
    if (!placed.noted.made.known())
        return noted;
    // A run killed before the next store takes the file up where it is,
    // whatever became of its time since.
    std::shared_lock<std::shared_mutex> noting(m_recordWrite);
    if (!m_records.notePlaced(senderName, placed)) {
        noting.unlock();
        noResume(recordWriteFailure());
        tellNoResume();
    }
    return placed.name;
}

bool DownloadTask::waitsOnReceiver() const
{
    // This side is the receiver: it waits only on a folder that does not
    // take a whole file yet, for as long as roundsCanComplete allows.
    std::lock_guard<std::mutex> lock(filesMutex());
    return !m_unplaced.empty();
}

bool DownloadTask::roundsCanComplete() const
{
    if (!TransferTask::roundsCanComplete())
        return false;
    // A folder that takes no file now may take it a little later (a scanner
    // holding it, rights being mended): whole files are tried again at the
    // start of every round for a while, and after that the receive fails.
    std::lock_guard<std::mutex> lock(filesMutex());
    return m_unplaced.empty() || std::chrono::steady_clock::now() <
                                     m_unplacedSince + Delays::scaled(Delays::PlaceRetryWindow);
}

} // namespace Velkaro
