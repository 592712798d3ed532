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

#include <boost/algorithm/string/replace.hpp>

#include <algorithm>
#include <cstring>

namespace Velkaro {

namespace {

constexpr const char* ServerIpPlaceholder = "{SERVER_IP}";

} // namespace

TransferInfo::TransferInfo(bool direct) : m_direct(direct)
{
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

std::vector<TransferInfo::RemoteFile> TransferInfo::files() const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_remoteFiles;
}

std::size_t TransferInfo::fileCount() const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    return m_remoteFiles.size();
}

bool TransferInfo::fileToMove(std::size_t index, FileToMove& file) const
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    if (index >= m_remoteFiles.size())
        return false;
    const RemoteFile& remote = m_remoteFiles[index];
    file.url = remote.url;
    file.sent = remote.sent;
    file.complete = remote.isComplete();
    return true;
}

void TransferInfo::setAnsweredFiles(const std::vector<RemoteFile>& files)
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_remoteFiles = files;
    indexFiles();
    m_answeredFiles = !files.empty();
}

void TransferInfo::indexFiles()
{
    m_fileByUrl.clear();
    m_fileByUrl.reserve(m_remoteFiles.size());
    // The first file of a URL is the one marked, as a scan would find it.
    for (std::size_t i = 0; i < m_remoteFiles.size(); ++i)
        m_fileByUrl.emplace(m_remoteFiles[i].url, i);
}

void TransferInfo::markFileDone(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_filesMutex);
    auto it = m_fileByUrl.find(std::string_view(url));
    if (it != m_fileByUrl.end())
        m_remoteFiles[it->second].done = true;
}

void TransferInfo::addToBlackList(const std::string& url)
{
    const std::string address = hostAndPort(url);
    if (!address.empty())
        m_blackList.insert(address);
}

bool TransferInfo::sleepSeconds(int n)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    const auto until = std::chrono::steady_clock::now() + n * Delays::scaled(Delays::RetrySecond);
    return !m_sleepCond.wait_until(lock, until, [this] { return isCanceled(); });
}

int TransferInfo::requestWithRetry(const std::string& url, Json::Value& request,
                                   Json::Value& response)
{
    int status = 0;
    for (int attempt = 0; attempt < 3;) {
        if (isCanceled() || !sleepSeconds(attempt))
            break;
        status = ServerInfo::request(url, request, response, false);
        // The server held the exchange for the whole budget: it is waiting
        // for the peer, not failing; the exchange goes out again.
        if (lastHeldOut())
            continue;
        ++attempt;
        if ((status >= 200 && status <= 299) || (status >= 400 && status <= 499))
            break;
    }
    return status;
}

int TransferInfo::holdSeconds()
{
    const auto budget = Delays::scaled(Delays::StateExchangeHold).count();
    return static_cast<int>(std::max<long long>(1, (budget + 999) / 1000));
}

std::string TransferInfo::exchangeState(const std::string& url, const std::wstring& key,
                                        const char* state, const std::vector<FileEntry>& files)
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
    m_exchanging = true;
    if (!files.empty() && !m_outgoing) {
        Json::Value list(Json::arrayValue);
        for (const FileEntry& entry : files) {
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
        m_deviceCredential.setDevice(credential.deviceId, credential.devicePassword);
    }

    m_answeredFiles = false;
    m_wrongProtocol = false;
    Json::Value answer;
    int status;
    // The server may hold an exchange until the peer comes: its own budget
    // instead of the ordinary time limit of a request.
    setTimeout(holdSeconds());
    if (std::strcmp(state, StateCancel) == 0) {
        // The one exchange a canceled record still makes; its answer tells
        // whether the server took the cancel.
        {
            std::lock_guard<std::mutex> lock(m_sleepMutex);
            resetCancel();
        }
        status = ServerInfo::request(url, request, answer, false);
    } else {
        status = requestWithRetry(url, request, answer);
    }
    setTimeout(0);
    m_outgoing = nullptr;
    m_exchanging = false;
    const bool filesAside = m_filesAside;
    m_filesAside = false;
    std::vector<RemoteFile> listed = std::move(m_incoming);
    std::string problem = std::move(m_incomingProblem);
    m_incoming.clear();
    m_incomingProblem.clear();
    if (status != 200)
        return StateFail;
    bool present = filesAside;
    if (!filesAside && answer.isObject() && answer.isMember("file") && answer["file"].isArray()) {
        present = true;
        const Json::Value& list = answer["file"];
        listed.reserve(list.size());
        for (Json::ArrayIndex i = 0; i < list.size() && problem.empty(); ++i) {
            listed.emplace_back();
            readFileEntry(list[i], i, listed.back(), problem);
        }
    }
    if (!problem.empty()) {
        // Nothing of such an answer is taken: no file is made or renamed on
        // its word.
        m_wrongProtocol = true;
        logFormat(boost::format("wrong answer from %1%: %2%\n") % url % problem);
        return StateFail;
    }
    readAnswer(url, state, answer, present ? &listed : nullptr);
    const std::string result = jsonGetString(answer, "state", "");

    if (result == StateTransfer) {
        if (!m_started) {
            m_started = true;
            m_startTime = std::chrono::steady_clock::now();
        }
        setTransport(makeTransport());
    } else if (result == StateComplete) {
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

bool TransferInfo::readFileEntry(const Json::Value& item, std::size_t index, RemoteFile& file,
                                 std::string& problem)
{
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
    file.name = jsonGetWString(item, "name", L"");
    file.url = jsonGetString(item, "url", "");
    file.size = static_cast<std::uint64_t>(size->asInt64());
    file.time = jsonGetInt(item, "time", 0);
    const std::int64_t sent = jsonGetInt64(item, "sent", -1);
    file.sent = sent < 0 ? 0 : static_cast<std::uint64_t>(sent);
    return true;
}

std::string TransferInfo::bodyText(const Json::Value& request)
{
    std::string text = ServerInfo::bodyText(request);
    const std::size_t close = text.rfind('}');
    if (!m_outgoing || m_outgoing->empty() || close == std::string::npos)
        return text;
    // The list joins the members as the last one; the request always has
    // others ("state" at least).
    std::string list = ",\"file\":[";
    list.reserve(list.size() + m_outgoing->size() * 48);
    for (std::size_t i = 0; i < m_outgoing->size(); ++i) {
        const FileEntry& entry = (*m_outgoing)[i];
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
    text.insert(close, list);
    return text;
}

bool TransferInfo::parseAnswer(const std::string& body, Json::Value& response)
{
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
    if (!ServerInfo::parseAnswer(rest, response))
        return false;
    rest = std::string();

    // The entries one at a time: no tree of the whole list is ever built.
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    m_incoming.reserve(entries.size());
    FileEntryReader::Entry flat;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const char* from = body.data() + entries[i].first;
        const char* to = from + entries[i].second;
        m_incoming.emplace_back();
        RemoteFile& file = m_incoming.back();
        // Most entries are flat: read without a tree. The size is checked by
        // readFileEntry when it is not plainly a size.
        if (FileEntryReader::read(from, to, flat) && flat.hasSize && flat.size >= 0) {
            file.name = fromUtf8(flat.name);
            file.url = std::move(flat.url);
            file.size = static_cast<std::uint64_t>(flat.size);
            file.time = flat.time;
            file.sent = flat.sent < 0 ? 0 : static_cast<std::uint64_t>(flat.sent);
            continue;
        }
        Json::Value item;
        std::string errors;
        if (!reader->parse(from, to, &item, &errors)) {
            m_incoming.clear();
            return false;
        }
        if (!readFileEntry(item, i, file, m_incomingProblem))
            break;
    }
    m_filesAside = true;
    return true;
}

void TransferInfo::readAnswer(const std::string& url, const char* state, const Json::Value& answer,
                              std::vector<RemoteFile>* listed)
{
    const std::string result = jsonGetString(answer, "state", "");
    m_retryAllowed = !jsonGetBool(answer, "no_retry", false);
    m_peerDeviceId = jsonGetString(answer, "peer_device_id", m_peerDeviceId.c_str());
    m_parallelTransfer = jsonGetBool(answer, "parallel_transfer", false);
    m_parallelNumber = jsonGetInt(answer, "parallel_number", 5);
    m_peerFailed = std::strcmp(state, StateFail) != 0 && result == StateFail;

    if (!listed)
        return;
    m_answeredFiles = !listed->empty();
    if (!listed->empty()) {
        m_passive = jsonGetBool(answer, "passive", false);
        if ((*listed)[0].url.find(ServerIpPlaceholder) != std::string::npos)
            m_serverRelay = true;
    }
    std::lock_guard<std::mutex> lock(m_filesMutex);
    m_remoteFiles.resize(listed->size());
    const std::string address = hostAndPort(url);
    for (std::size_t i = 0; i < listed->size(); ++i) {
        RemoteFile& from = (*listed)[i];
        RemoteFile& file = m_remoteFiles[i];
        file.name = std::move(from.name);
        file.url = std::move(from.url);
        if (!address.empty() && file.url.find(ServerIpPlaceholder) != std::string::npos)
            boost::algorithm::replace_all(file.url, ServerIpPlaceholder, address);
        file.size = from.size;
        file.time = from.time;
        file.sent = from.sent;
    }
    indexFiles();
}

std::unique_ptr<Transfer> TransferInfo::makeTransport() const
{
    std::unique_ptr<Transfer> transport;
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
