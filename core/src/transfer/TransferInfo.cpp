/*
 * Runs a transfer's state exchanges with the server and keeps the file list its answers give.
 * exchangeFrom builds each request, and sets m_outgoing and m_exchanging only for the length of
 * that request; bodyText and parseAnswer read them. bodyText writes a long outgoing list straight
 * into the body text, and parseAnswer reads the answer's "file" array one entry at a time into
 * m_incoming. exchangeFrom then hands that list to readAnswer, which moves it into m_remoteFiles
 * and rebuilds the URL index. File lists keep names and URLs packed in shared text blocks.
 * m_filesMutex guards the list and index, m_transportMutex the transport, and m_sleepMutex the
 * cancel that retry waits watch.
 */
#include "velkaro/transfer/TransferInfo.h"

#include "velkaro/rest/NetworkInfo.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/JsonArraySplit.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FileEntryReader.h"
#include "velkaro/transport/ActiveHttp.h"
#include "velkaro/transport/ActiveMultiHttp.h"
#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/PassiveHttp.h"
#include "velkaro/transport/PassiveMultiHttp.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cstring>

namespace Velkaro {

namespace {

// URLs in an answer may carry this; FileList::add puts the host and port the exchange went to in
// its place, and a list whose first URL carries it counts as relayed.
constexpr const char* ServerIpPlaceholder = "{SERVER_IP}";
// The usual size of a block of a file list's text.
constexpr std::size_t FileTextBlock = 256 * 1024;

} // namespace

TransferInfo::TransferInfo(bool direct) : m_direct(direct)
{
    // Requests made through the base class use this credential; exchangeFrom refreshes it from the
    // task credential before each exchange.
    ServerInfo::setCredential(&m_deviceCredential);
}

TransferInfo::~TransferInfo() = default;

std::string TransferInfo::hostAndPort(const std::string& url)
{
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS)
        return {};
    std::string result;
    if (uri.hostText.first && uri.hostText.afterLast > uri.hostText.first) {
        const char* from = uri.hostText.first;
        const char* to = uri.portText.first ? uri.portText.afterLast : uri.hostText.afterLast;
        // An IPv6 literal keeps its brackets, or the port would read as part
        // of the address.
        const bool bracketed = from > url.c_str() && from[-1] == '[';
        if (bracketed) {
            --from;
            if (!uri.portText.first && *to == ']')
                ++to;
        }
        result.assign(from, to);
    }
    uriFreeUriMembersA(&uri);
    return result;
}

void TransferInfo::cancel()
{
    {
        // The cancel is set under the sleep mutex, so a sleepSeconds waiter that has just tested
        // isCanceled cannot miss the wakeup that follows.
        std::lock_guard<std::mutex> lock(m_sleepMutex);
        ServerInfo::cancel();
    }
    m_sleepCond.notify_all();
    std::lock_guard<std::mutex> lock(m_transportMutex);
    if (m_transport)
        m_transport->cancel();
}

void TransferInfo::setSpeedLimit(std::uint64_t bytesPerSecond)
{
    std::lock_guard<std::mutex> lock(m_transportMutex);
    // Kept for transports made later; setTransport applies it to each one.
    m_speedLimit = bytesPerSecond;
    if (m_transport)
        m_transport->setSpeedLimit(bytesPerSecond);
}

bool TransferInfo::hasTransport() const
{
    std::lock_guard<std::mutex> lock(m_transportMutex);
    return m_transport != nullptr;
}

void TransferInfo::setTransport(std::unique_ptr<Transfer> transport)
{
    // The old transport is destroyed only when the function returns, after the lock is released,
    // so cancel and setSpeedLimit do not wait on its teardown.
    std::unique_ptr<Transfer> old;
    {
        std::lock_guard<std::mutex> lock(m_transportMutex);
        old = std::move(m_transport);
        m_transport = std::move(transport);
        if (m_transport) {
            m_transport->setSpeedLimit(m_speedLimit);
            // A cancel that came while the answer was on its way.
            if (isCanceled())
                m_transport->cancel();
        }
    }
}

// Appends the name, then the URL with every placeholder replaced, into the last block. StoredFile
// keeps only the block, offset and lengths. `needed` bounds the replaced length: a 40-byte URL
// holds at most 3 placeholders of 11 bytes, and a 14-byte address adds 3 bytes to each, so 9 more.
void TransferInfo::FileList::add(std::string_view name, std::string_view url,
                                 const std::string& address, std::uint64_t size, int time,
                                 std::uint64_t sent)
{
    const std::string_view placeholder(ServerIpPlaceholder);
    if (files.empty())
        relayed = url.find(placeholder) != std::string_view::npos;
    const bool replaced = !address.empty() && url.find(placeholder) != std::string_view::npos;
    // Room for the longest URL the replacement can make.
    std::size_t needed = name.size() + url.size();
    if (replaced && address.size() > placeholder.size())
        needed += (url.size() / placeholder.size()) * (address.size() - placeholder.size());
    // A block is never grown in place, since its views must stay valid. A fresh one is started
    // when the last block is shared with another list (blocks.size() equals sharedBlocks, which
    // also covers an empty list) or lacks the room.
    if (blocks.size() == sharedBlocks ||
        blocks.back()->capacity() - blocks.back()->size() < needed) {
        blocks.push_back(std::make_shared<std::string>());
        blocks.back()->reserve(std::max(FileTextBlock, needed));
    }
    std::string& text = *blocks.back();
    StoredFile file;
    file.block = static_cast<std::uint32_t>(blocks.size() - 1);
    file.at = static_cast<std::uint32_t>(text.size());
    file.size = size;
    file.time = time;
    file.sent = sent;
    text.append(name);
    if (!replaced) {
        text.append(url);
    } else {
        for (std::size_t from = 0;;) {
            const std::size_t found = url.find(placeholder, from);
            if (found == std::string_view::npos) {
                text.append(url.substr(from));
                break;
            }
            text.append(url.substr(from, found - from));
            text.append(address);
            from = found + placeholder.size();
        }
    }
    file.nameLength = static_cast<std::uint32_t>(name.size());
    // Measured from the text, because replacement changes the URL's length.
    file.urlLength = static_cast<std::uint32_t>(text.size() - file.at - name.size());
    files.push_back(file);
}

// Reuses the earlier list's text for the entry at the same index when its name and URL are the
// same. This works only while every entry so far was reused this way; once add has started a block
// of its own, it returns false. The first reuse copies the earlier list's block pointers, so the
// text outlives that list.
bool TransferInfo::FileList::addSame(const FileList& earlier, std::size_t index,
                                     std::string_view name, std::string_view url,
                                     std::uint64_t size, int time, std::uint64_t sent)
{
    if (index >= earlier.files.size() || blocks.size() != sharedBlocks)
        return false;
    const StoredFile& same = earlier.files[index];
    if (earlier.name(same) != name || earlier.url(same) != url)
        return false;
    if (sharedBlocks == 0) {
        blocks = earlier.blocks;
        sharedBlocks = blocks.size();
    }
    // A reused URL carries no placeholder (parseAnswer only offers those), so the list is not
    // relayed.
    if (files.empty())
        relayed = false;
    StoredFile file = same;
    file.size = size;
    file.time = time;
    file.sent = sent;
    // Sizes and times come from the new answer. done starts false; readAnswer restores it by
    // position.
    file.done = false;
    files.push_back(file);
    return true;
}

std::string_view TransferInfo::FileList::name(const StoredFile& file) const
{
    // Views into a block; they stay valid while some list holds that block.
    return std::string_view(*blocks[file.block]).substr(file.at, file.nameLength);
}

std::string_view TransferInfo::FileList::url(const StoredFile& file) const
{
    return std::string_view(*blocks[file.block]).substr(file.at + file.nameLength, file.urlLength);
}

void TransferInfo::FileList::clear()
{
    // Fresh vectors are assigned rather than cleared, so the memory of a long list is given back.
    blocks = std::vector<std::shared_ptr<std::string>>();
    sharedBlocks = 0;
    files = std::vector<StoredFile>();
    relayed = false;
}

namespace {

template <typename List, typename Stored, typename Remote>
void unpack(const List& list, const Stored& stored, Remote& file)
{
    // Works for any list and stored entry with these members; the name is converted from UTF-8.
    file.name = fromUtf8(std::string(list.name(stored)));
    // Assigned in place: a caller walking a long list reuses one buffer.
    const std::string_view url = list.url(stored);
    file.url.assign(url.data(), url.size());
    file.size = stored.size;
    file.time = stored.time;
    file.sent = stored.sent;
    file.done = stored.done;
}

} // namespace

std::vector<TransferInfo::RemoteFile> TransferInfo::files() const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    // A copy made under the lock, so callers never hold views into blocks the next answer may
    // release.
    std::vector<RemoteFile> result(m_remoteFiles.files.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        unpack(m_remoteFiles, m_remoteFiles.files[i], result[i]);
    return result;
}

bool TransferInfo::file(std::size_t index, RemoteFile& file) const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    if (index >= m_remoteFiles.files.size())
        return false;
    unpack(m_remoteFiles, m_remoteFiles.files[index], file);
    return true;
}

std::size_t TransferInfo::fileCount() const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_remoteFiles.files.size();
}

bool TransferInfo::fileToMove(std::size_t index, FileToMove& file) const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    if (index >= m_remoteFiles.files.size())
        return false;
    const StoredFile& remote = m_remoteFiles.files[index];
    const std::string_view url = m_remoteFiles.url(remote);
    file.url.assign(url.data(), url.size());
    file.sent = remote.sent;
    // Complete only when every byte was sent and a transport marked the file done.
    file.complete = remote.sent >= remote.size && remote.done;
    return true;
}

bool TransferInfo::allFilesHeld() const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    const std::vector<StoredFile>& files = m_remoteFiles.files;
    // An empty list is never held whole; done marks are not considered here.
    return !files.empty() && std::all_of(files.begin(), files.end(), [](const StoredFile& file) {
        return file.sent >= file.size;
    });
}

bool TransferInfo::findFile(const std::string& url, std::size_t& index) const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return lookUp(url, index);
}

void TransferInfo::setAnsweredFiles(const std::vector<RemoteFile>& files)
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_remoteFiles.clear();
    m_remoteFiles.files.reserve(files.size());
    for (const RemoteFile& file : files) {
        // No address is passed, so any placeholder stays as it was written.
        m_remoteFiles.add(toUtf8(file.name), file.url, std::string(), file.size, file.time,
                          file.sent);
        m_remoteFiles.files.back().done = file.done;
    }
    indexFiles();
    m_answeredFiles = !files.empty();
}

void TransferInfo::indexFiles()
{
    // An open-addressing table of index+1 per slot, 0 being empty. Both callers hold m_filesMutex.
    const std::size_t count = m_remoteFiles.files.size();
    std::size_t slots = 1;
    // Twice the count, rounded up to a power of two, keeps the table at most half full, so every
    // probe reaches an empty slot. For 3 files: 1, 2, 4, then 8 slots.
    while (slots < count * 2)
        slots <<= 1;
    // No files gives an empty table, which lookUp reads as "not found"; the loop below does not
    // run.
    m_fileByUrl = std::vector<std::uint32_t>(count == 0 ? 0 : slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view url = m_remoteFiles.url(m_remoteFiles.files[i]);
        std::size_t slot = std::hash<std::string_view>()(url) & mask;
        while (m_fileByUrl[slot] != 0 &&
               m_remoteFiles.url(m_remoteFiles.files[m_fileByUrl[slot] - 1]) != url)
            slot = (slot + 1) & mask;
        // The first file of a URL is the one marked, as a scan would find it.
        if (m_fileByUrl[slot] == 0)
            m_fileByUrl[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

bool TransferInfo::lookUp(std::string_view url, std::size_t& index) const
{
    // Probes from the URL's hash to the next empty slot. The caller holds m_filesMutex.
    if (m_fileByUrl.empty())
        return false;
    const std::size_t mask = m_fileByUrl.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>()(url) & mask; m_fileByUrl[slot] != 0;
         slot = (slot + 1) & mask) {
        const std::size_t at = m_fileByUrl[slot] - 1;
        if (m_remoteFiles.url(m_remoteFiles.files[at]) == url) {
            index = at;
            return true;
        }
    }
    return false;
}

void TransferInfo::markFileDone(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    std::size_t index = 0;
    // A URL not in the list is ignored.
    if (lookUp(url, index))
        m_remoteFiles.files[index].done = true;
}

void TransferInfo::addToBlackList(const std::string& url)
{
    // Kept as host and port, and sent as "black_list" in every later exchange; a URL with no host
    // adds nothing.
    const std::string address = hostAndPort(url);
    if (!address.empty())
        m_blackList.insert(address);
}

bool TransferInfo::sleepSeconds(int n)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    // Returns false when canceled, true once n retry-seconds pass. For n = 0 the deadline is
    // already here, so it returns at once unless a cancel is already set.
    const auto until = std::chrono::steady_clock::now() + n * Delays::scaled(Delays::RetrySecond);
    return !m_sleepCond.wait_until(lock, until, [this] { return isCanceled(); });
}

int TransferInfo::requestWithRetry(const std::string& url, Json::Value& request,
                                   Json::Value& response)
{
    // Up to three counted tries, waiting 0, 1 and 2 retry-seconds before them. Stops on any 2xx or
    // 4xx; other statuses are tried again. Gives 0 when canceled before the first request.
    int status = 0;
    for (int attempt = 0; attempt < 3;) {
        if (isCanceled() || !sleepSeconds(attempt))
            break;
        status = ServerInfo::request(url, request, response, false);
        // The server held the exchange for the whole budget: it is waiting
        // for the peer, not failing; the exchange goes out again.
        if (lastHeldOut())
            continue;
        // A held-out exchange does not count, and goes out again after the same wait as before.
        ++attempt;
        if ((status >= 200 && status <= 299) || (status >= 400 && status <= 499))
            break;
    }
    return status;
}

int TransferInfo::holdSeconds()
{
    // The budget's count, rounded up to whole seconds and never under one: 2500 gives 3, and 0
    // gives 1.
    const auto budget = Delays::scaled(Delays::StateExchangeHold).count();
    return static_cast<int>(std::max<long long>(1, (budget + 999) / 1000));
}

std::string TransferInfo::exchangeState(const std::string& url, const std::wstring& key,
                                        const char* state, const std::vector<FileEntry>& files)
{
    FileSource source;
    source.count = files.size();
    // The lambda holds files by reference, which is enough, since the source is used only within
    // this call.
    source.entry = [&files](std::size_t index, FileEntry& entry) { entry = files[index]; };
    return exchangeFrom(url, key, state, source);
}

std::string TransferInfo::exchangeFrom(const std::string& url, const std::wstring& key,
                                       const char* state, const FileSource& files)
{
    Json::Value request(Json::objectValue);
    jsonSetString(request, "key", toUtf8(key));
    request["state"] = state;
    request["parallel_transfer"] = m_parallelTransfer;
    if (m_direct)
        request["mode"] = "direct";
    // A long list goes into the body text straight from the entries (see
    // bodyText); only a line for the log needs it in the tree.
    m_outgoing = logEnabled() ? nullptr : &files;
    // Marks this as a state exchange, so parseAnswer may read the list aside. The address is what
    // placeholders in the answer's URLs become.
    m_exchanging = true;
    m_answerAddress = hostAndPort(url);
    if (files.count > 0 && !m_outgoing) {
        Json::Value list(Json::arrayValue);
        FileEntry entry;
        for (std::size_t i = 0; i < files.count; ++i) {
            files.entry(i, entry);
            Json::Value item(Json::objectValue);
            jsonSetString(item, "name", toUtf8(entry.name));
            item["size"] = Json::UInt64(entry.size);
            item["time"] = entry.time;
            list.append(std::move(item));
        }
        request["file"] = std::move(list);
    }
    if (!m_blackList.empty()) {
        Json::Value list(Json::arrayValue);
        for (const std::string& address : m_blackList)
            list.append(address);
        request["black_list"] = list;
    }
    const NetworkInfo network;
    network.toJson(request);
    m_networkType = network.networkType();
    request["listen_port"] = HttpServer::port();

    if (m_taskCredential) {
        const DeviceCredential::Snapshot credential = m_taskCredential->snapshot();
        // Copied before every exchange, so a changed task credential is used by the next request.
        m_deviceCredential.setDevice(credential.deviceId, credential.devicePassword);
    }

    // Cleared first, so a failed exchange leaves them false.
    m_answeredFiles = false;
    m_wrongProtocol = false;
    Json::Value answer;
    int status;
    const bool farewell = std::strcmp(state, StateCancel) == 0;
    if (farewell) {
        // The one exchange a canceled record still makes; its answer tells
        // whether the server took the cancel. It neither waits for the peer
        // nor takes the cancel back: a second cancel (the program stopping
        // hard) ends it, and the record stays canceled.
        status = ServerInfo::farewell(url, request, answer);
    } else {
        // The server may hold an exchange until the peer comes: its own
        // budget instead of the ordinary time limit of a request.
        setTimeout(holdSeconds());
        status = requestWithRetry(url, request, answer);
        setTimeout(0);
    }
    // Reset whether or not the request succeeded. Whatever parseAnswer put aside is moved out, and
    // the members are left empty for the next request.
    m_outgoing = nullptr;
    m_exchanging = false;
    const bool filesAside = m_filesAside;
    m_filesAside = false;
    FileList listed = std::move(m_incoming);
    std::string problem = std::move(m_incomingProblem);
    m_incoming.clear();
    m_incomingProblem.clear();
    // Any status other than 200, another 2xx included, fails, and what was read aside is dropped.
    if (status != 200)
        return StateFail;
    // With no list in the answer, readAnswer gets none and the current list stays. An empty array
    // is a list and empties it.
    bool present = filesAside;
    if (!filesAside && answer.isObject() && answer.isMember("file") && answer["file"].isArray()) {
        present = true;
        const Json::Value& list = answer["file"];
        listed.files.reserve(list.size());
        // Reading stops at the first entry with a problem.
        for (Json::ArrayIndex i = 0; i < list.size() && problem.empty(); ++i)
            readFileEntry(list[i], i, listed, problem);
    }
    if (!problem.empty()) {
        // Nothing of such an answer is taken: no file is made or renamed on
        // its word.
        m_wrongProtocol = true;
        logFormat(boost::format("wrong answer from %1%: %2%\n") % url % problem);
        return StateFail;
    }
    readAnswer(state, answer, present ? &listed : nullptr);
    const std::string result = jsonGetString(answer, "state", "");

    if (result == StateTransfer) {
        // The start time is taken at the first transfer state only; each transfer answer still
        // gets a new transport.
        if (!m_started) {
            m_started = true;
            m_startTime = std::chrono::steady_clock::now();
        }
        setTransport(makeTransport());
    } else if (result == StateComplete) {
        // Only the server takes a cancel back: the transfer ended whole
        // before the cancel reached it.
        if (farewell)
            resetCancel();
        // Measured from the first transfer state to completion; without a transfer state it is
        // left as it was.
        if (m_started)
            m_durationMs =
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - m_startTime)
                                               .count());
    } else if (result == StateCancel || result == StateFail) {
        setTransport(nullptr);
    }
    return result;
}

bool TransferInfo::readFileEntry(const Json::Value& item, std::size_t index, FileList& list,
                                 std::string& problem) const
{
    // find takes the key's bounds. "missing\n" ends in a newline, like the compact text, so the
    // pop_back below leaves "missing".
    const Json::Value* size = item.isObject() ? item.find("size", "size" + 4) : nullptr;
    // A whole number from 0 to 2^63-1; a number written with a zero fraction
    // counts as whole.
    if (!size || !size->isInt64() || size->asInt64() < 0) {
        std::string text = size ? jsonToCompactText(*size) : std::string("missing\n");
        text.pop_back();
        problem = "the size of file " + std::to_string(index) + " (" + text +
                  ") is no whole number from 0 to 2^63-1";
        return false;
    }
    // A missing or negative "sent" counts as 0, and a missing name or URL as empty text.
    const std::int64_t sent = jsonGetInt64(item, "sent", -1);
    list.add(jsonGetString(item, "name", ""), jsonGetString(item, "url", ""), m_answerAddress,
             static_cast<std::uint64_t>(size->asInt64()), jsonGetInt(item, "time", 0),
             sent < 0 ? 0 : static_cast<std::uint64_t>(sent));
    return true;
}

std::string TransferInfo::bodyText(const Json::Value& request)
{
    const std::string text = ServerInfo::bodyText(request);
    const std::size_t close = text.rfind('}');
    // The base text is left alone when the list went into the tree or is empty.
    if (!m_outgoing || m_outgoing->count == 0 || close == std::string::npos)
        return text;
    // The list joins the members as the last one; the request always has
    // others ("state" at least). The text is made in room for entries with
    // names of some forty bytes: growing would copy all that is written so
    // far, and the room a short list leaves over is never written to.
    std::string list;
    list.reserve(text.size() + 16 + m_outgoing->count * 80);
    // Spliced in before the last '}': {"state":"s"} becomes
    // {"state":"s","file":[{"name":"a","size":3,"time":0}]}. An entry with an empty name has no
    // "name" member.
    list.append(text, 0, close);
    list += ",\"file\":[";
    FileEntry entry;
    for (std::size_t i = 0; i < m_outgoing->count; ++i) {
        m_outgoing->entry(i, entry);
        list += i == 0 ? "{" : ",{";
        const std::string name = toUtf8(entry.name);
        if (!name.empty()) {
            list += "\"name\":";
            list += jsonQuoted(name);
            list += ',';
        }
        list += "\"size\":";
        list += std::to_string(entry.size);
        list += ",\"time\":";
        list += std::to_string(entry.time);
        list += '}';
    }
    list += ']';
    list.append(text, close, std::string::npos);
    return list;
}

bool TransferInfo::parseAnswer(const std::string& body, Json::Value& response)
{
    // Cleared first, so exchangeFrom never takes the list of an earlier answer.
    m_filesAside = false;
    m_incoming.clear();
    m_incomingProblem.clear();
    // A line for the log shows the whole answer: then it is read whole.
    std::string rest;
    std::vector<JsonArraySplit::Span> entries;
    // Only a state exchange's answer has the list; other requests of this
    // record (a partner's, for example) are read as they are.
    if (!m_exchanging || logEnabled() || !JsonArraySplit::split(body, "file", rest, entries))
        return ServerInfo::parseAnswer(body, response);
    // rest is the answer without the list; each span is an offset and a length into body. rest is
    // released once it has been read.
    if (!ServerInfo::parseAnswer(rest, response))
        return false;
    rest = std::string();

    // The entries one at a time: no tree of the whole list is ever built.
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Reserved for every entry up front, so the list is not copied as it grows.
    m_incoming.files.reserve(entries.size());
    FileEntryReader::Entry flat;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const char* from = body.data() + entries[i].first;
        const char* to = from + entries[i].second;
        // Most entries are flat: read without a tree. The size is checked by
        // readFileEntry when it is not plainly a size.
        if (FileEntryReader::read(from, to, flat) && flat.hasSize && flat.size >= 0) {
            const auto size = static_cast<std::uint64_t>(flat.size);
            const std::uint64_t sent = flat.sent < 0 ? 0 : static_cast<std::uint64_t>(flat.sent);
            // Only this thread changes the list; the lock keeps out the
            // transports' done marks.
            std::unique_lock<std::mutex> lock(m_filesMutex);
            // A URL with the placeholder is stored replaced, so it would never match the raw one.
            // Most of an answer repeats the list before it, and such entries share its text
            // instead of copying it.
            if (flat.url.find(ServerIpPlaceholder) == std::string::npos &&
                m_incoming.addSame(m_remoteFiles, i, flat.name, flat.url, size, flat.time, sent))
                continue;
            // add touches only m_incoming, so the lock is not needed for it.
            lock.unlock();
            m_incoming.add(flat.name, flat.url, m_answerAddress, size, flat.time, sent);
            continue;
        }
        Json::Value item;
        std::string errors;
        // An entry that is not JSON fails the whole answer.
        if (!reader->parse(from, to, &item, &errors)) {
            m_incoming.clear();
            return false;
        }
        // A problem stops reading; exchangeFrom sees it and fails the exchange.
        if (!readFileEntry(item, i, m_incoming, m_incomingProblem))
            break;
    }
    // Set even after a problem; exchangeFrom checks the problem first.
    m_filesAside = true;
    return true;
}

void TransferInfo::readAnswer(const char* state, const Json::Value& answer, FileList* listed)
{
    const std::string result = jsonGetString(answer, "state", "");
    m_retryAllowed = !jsonGetBool(answer, "no_retry", false);
    // The last known peer stays when the answer names none.
    m_peerDeviceId = jsonGetString(answer, "peer_device_id", m_peerDeviceId.c_str());
    m_parallelTransfer = jsonGetBool(answer, "parallel_transfer", false);
    m_parallelNumber = jsonGetInt(answer, "parallel_number", 5);
    // Only a fail the server answered to some other state is the peer's.
    m_peerFailed = std::strcmp(state, StateFail) != 0 && result == StateFail;

    if (!listed)
        return;
    m_answeredFiles = !listed->files.empty();
    if (!listed->files.empty()) {
        // Passive mode is read only from an answer with files. The relay mark is set here and
        // never cleared.
        m_passive = jsonGetBool(answer, "passive", false);
        if (listed->relayed)
            m_serverRelay = true;
    }
    std::lock_guard<std::mutex> lock(m_filesMutex);
    // A file this record saw end complete stays so in later answers, by
    // position.
    const std::size_t kept = std::min(listed->files.size(), m_remoteFiles.files.size());
    // A file stays done only while a later answer keeps it at the same index.
    for (std::size_t i = 0; i < kept; ++i)
        listed->files[i].done = m_remoteFiles.files[i].done;
    m_remoteFiles = std::move(*listed);
    indexFiles();
}

std::unique_ptr<Transfer> TransferInfo::makeTransport() const
{
    std::unique_ptr<Transfer> transport;
    // The passive and parallel flags from the last answer pick one of four transports; each gets
    // the proxy and relay settings.
    if (m_passive && m_parallelTransfer)
        transport = std::make_unique<PassiveMultiHttp>();
    else if (m_passive)
        transport = std::make_unique<PassiveHttp>();
    else if (m_parallelTransfer)
        transport = std::make_unique<ActiveMultiHttp>();
    else
        transport = std::make_unique<ActiveHttp>();
    if (useProxy())
        transport->setProxy(proxyUser(), proxyPassword());
    if (m_serverRelay)
        transport->setServerRelay(true);
    return transport;
}

} // namespace Velkaro
