#include "velkaro/transport/HttpServer.h"

#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Log.h"

#include <microhttpd.h>
#include <uriparser/Uri.h>

#include <boost/format.hpp>
#include <boost/regex.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace Velkaro {

namespace {

using Entry = HttpServer::Entry;

struct DaemonStop
{
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};

struct ResponseRelease
{
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using Response = std::unique_ptr<MHD_Response, ResponseRelease>;

struct State
{
    std::mutex startMutex;
    std::unique_ptr<MHD_Daemon, DaemonStop> daemon;
    int port = 0;
    int users = 0;

    std::mutex portsMutex;
    std::vector<int> ports;

    std::mutex mapMutex;
    std::map<std::string, std::shared_ptr<Entry>> entries;

    std::mutex waitMutex;
    std::condition_variable wake;
    std::uint64_t generation = 0;
};

State& state()
{
    static State instance;
    return instance;
}

void wakeWaiters()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.waitMutex);
    ++s.generation;
    s.wake.notify_all();
}

// One request of a connection; created when its request line arrives and
// deleted by the completion notification.
struct Request
{
    explicit Request(const char* text) : uri(text ? text : "") {}
    std::string uri;
    std::shared_ptr<Entry> entry;
    std::uint64_t position = 0;
    bool answered = false;
};

// What a GET response's content reader needs; owned by the response.
struct Body
{
    std::shared_ptr<Entry> entry;
    std::uint64_t start = 0;
};

bool parseUInt64(const std::string& digits, std::uint64_t& value)
{
    if (digits.empty() || digits.size() > 20)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(digits.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end != '\0')
        return false;
    value = parsed;
    return true;
}

const char* header(MHD_Connection* connection, const char* name)
{
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

bool canceled(const Entry& entry)
{
    return entry.cancel && entry.cancel->load();
}

// Called with the entry's guard held.
void raise(Entry& entry, Transfer::EventType type)
{
    if (entry.event && !entry.detached)
        entry.event(entry.url, entry.bytes, entry.size, type);
}

MHD_Result answer(MHD_Connection* connection, unsigned int status, const std::string& body,
                  const char* headerName = nullptr, const std::string& headerValue = {})
{
    Response response(MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY));
    if (!response)
        return MHD_NO;
    if (headerName)
        MHD_add_response_header(response.get(), headerName, headerValue.c_str());
    return MHD_queue_response(connection, status, response.get());
}

ssize_t readBody(void* cls, uint64_t position, char* buffer, size_t max)
{
    auto* body = static_cast<Body*>(cls);
    Entry& entry = *body->entry;
    std::lock_guard<std::mutex> lock(entry.guard);
    if (entry.detached)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (canceled(entry))
        return MHD_CONTENT_READER_END_OF_STREAM;
    const std::uint64_t offset = body->start + position;
    if (offset >= entry.size)
        return MHD_CONTENT_READER_END_OF_STREAM;
    const std::uint64_t left = entry.size - offset;
    const std::uint32_t wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>({left, max, UINT32_MAX}));
    const int n = entry.reader(buffer, offset, wanted);
    if (n <= 0) {
        // The declared length can no longer be delivered.
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    entry.bytes = offset + static_cast<std::uint64_t>(n);
    raise(entry, Transfer::EventProgress);
    return n;
}

void freeBody(void* cls)
{
    std::unique_ptr<Body> owned(static_cast<Body*>(cls));
}

MHD_Result handleGet(MHD_Connection* connection, Request& request)
{
    Entry& entry = *request.entry;
    if (request.answered)
        return MHD_YES;
    request.answered = true;
    auto body = std::make_unique<Body>();
    body->entry = request.entry;
    body->start = request.position;
    Response response(MHD_create_response_from_callback(entry.size - request.position, 32768,
                                                        &readBody, body.get(), &freeBody));
    if (!response)
        return MHD_NO;
    body.release();
    unsigned int status = MHD_HTTP_OK;
    if (canceled(entry)) {
        status = MHD_HTTP_PARTIAL_CONTENT;
    } else if (request.position != 0) {
        const std::string range =
            (boost::format("bytes %1%-%2%/%3%") % request.position % entry.size % entry.size).str();
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_RANGE, range.c_str());
        status = MHD_HTTP_PARTIAL_CONTENT;
    }
    return MHD_queue_response(connection, status, response.get());
}

MHD_Result handlePut(MHD_Connection* connection, Request& request, const char* data,
                     size_t* dataSize)
{
    Entry& entry = *request.entry;
    if (request.answered) {
        // The answer is out; what is left of the body is not stored.
        *dataSize = 0;
        return MHD_YES;
    }
    if (*dataSize == 0 || canceled(entry)) {
        request.answered = true;
        *dataSize = 0;
        return answer(connection, MHD_HTTP_OK, " ");
    }
    std::lock_guard<std::mutex> lock(entry.guard);
    if (entry.detached)
        return MHD_NO;
    if (*dataSize > entry.size - request.position) {
        // Only known once the body arrives (no length was announced): the
        // connection is dropped, nothing past the size is stored.
        logFormat(boost::format("PUT body beyond %1% bytes refused: %2%\n") % entry.size %
                  request.uri);
        return MHD_NO;
    }
    const std::uint32_t piece = static_cast<std::uint32_t>(std::min<size_t>(*dataSize, UINT32_MAX));
    const int n = entry.writer(data, request.position, piece);
    if (n < 1)
        return MHD_NO;
    request.position += static_cast<std::uint64_t>(n);
    entry.bytes = request.position;
    raise(entry, Transfer::EventProgress);
    *dataSize -= static_cast<size_t>(n);
    return MHD_YES;
}

// Reads the request's own offset: "Range" for a GET, "Content-Range" for a
// PUT. Returns 0 when the request can go on, else the status to refuse it.
unsigned int requestOffset(MHD_Connection* connection, bool isGet, const Entry& entry,
                           std::uint64_t& offset)
{
    static const boost::regex rangeForm("bytes=(\\d+)-(\\d*)");
    static const boost::regex contentRangeForm("bytes (\\d+)-(\\d*).*");
    offset = 0;
    boost::smatch match;
    if (isGet) {
        const char* range = header(connection, MHD_HTTP_HEADER_RANGE);
        const std::string value = range ? range : "";
        if (range && boost::regex_match(value, match, rangeForm)) {
            if (!parseUInt64(match[1].str(), offset) || offset > entry.size)
                return MHD_HTTP_RANGE_NOT_SATISFIABLE;
        }
        return 0;
    }

    const char* range = header(connection, MHD_HTTP_HEADER_CONTENT_RANGE);
    const std::string value = range ? range : "";
    if (range && boost::regex_match(value, match, contentRangeForm)) {
        if (!parseUInt64(match[1].str(), offset) || offset > entry.size)
            return MHD_HTTP_RANGE_NOT_SATISFIABLE;
        logFormat(boost::format("requestPut start: %1%\n") % offset);
    }
    const char* length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    std::uint64_t bodyLength = 0;
    if (length && parseUInt64(length, bodyLength) && bodyLength > entry.size - offset) {
        logFormat(boost::format("PUT of %1% bytes at %2% beyond %3% refused\n") % bodyLength %
                  offset % entry.size);
        return MHD_HTTP_CONTENT_TOO_LARGE;
    }
    return 0;
}

MHD_Result accessHandler(void*, MHD_Connection* connection, const char*, const char* method,
                         const char*, const char* data, size_t* dataSize, void** context)
{
    auto* request = static_cast<Request*>(*context);
    if (!request)
        return MHD_NO;
    if (request->answered && !request->entry) {
        *dataSize = 0;
        return MHD_YES;
    }
    const std::string verb = method ? method : "";
    const bool isGet = verb == MHD_HTTP_METHOD_GET;
    const bool isPut = verb == MHD_HTTP_METHOD_PUT;

    if (!request->entry) {
        std::shared_ptr<Entry> entry;
        {
            State& s = state();
            std::lock_guard<std::mutex> lock(s.mapMutex);
            auto it = s.entries.find(request->uri);
            if (it != s.entries.end() &&
                ((isGet && it->second->reader) || (isPut && it->second->writer)))
                entry = it->second;
        }
        if (!entry) {
            request->answered = true;
            return answer(connection, MHD_HTTP_NOT_FOUND, "");
        }
        wakeWaiters();

        std::uint64_t offset = 0;
        const unsigned int refusal = requestOffset(connection, isGet, *entry, offset);
        if (refusal != 0) {
            request->answered = true;
            if (refusal == MHD_HTTP_RANGE_NOT_SATISFIABLE)
                return answer(connection, refusal, "", MHD_HTTP_HEADER_CONTENT_RANGE,
                              "bytes */" + std::to_string(entry->size));
            return answer(connection, refusal, "");
        }

        std::lock_guard<std::mutex> lock(entry->guard);
        if (entry->detached) {
            request->answered = true;
            return answer(connection, MHD_HTTP_NOT_FOUND, "");
        }
        request->entry = entry;
        request->position = offset;
        entry->bytes = offset;
        raise(*entry, Transfer::EventStart);
        return MHD_YES;
    }

    if (isGet)
        return handleGet(connection, *request);
    if (isPut)
        return handlePut(connection, *request, data, dataSize);
    return MHD_NO;
}

void* requestStarted(void*, const char* uri, MHD_Connection*)
{
    return std::make_unique<Request>(uri).release();
}

void requestCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
{
    std::unique_ptr<Request> request(static_cast<Request*>(*context));
    *context = nullptr;
    if (!request || !request->entry)
        return;
    Entry& entry = *request->entry;
    {
        std::lock_guard<std::mutex> lock(entry.guard);
        raise(entry, Transfer::EventEnd);
        entry.done = true;
    }
    wakeWaiters();
}

std::vector<int> defaultPorts()
{
    const char* text = std::getenv("PARCELORA_HTTP_PORTS");
    std::vector<int> ports;
    if (text && *text) {
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ',')) {
            char* end = nullptr;
            const long port = std::strtol(item.c_str(), &end, 10);
            if (end && *end == '\0' && port > 0 && port < 65536)
                ports.push_back(static_cast<int>(port));
        }
    }
    if (ports.empty())
        ports = {8080, 8000, 8888, 8668, 3882};
    return ports;
}

std::uint64_t sum(const std::vector<std::shared_ptr<Entry>>& entries, bool sizes)
{
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        total += sizes ? entry->size : entry->bytes.load();
    return total;
}

bool allDone(const std::vector<std::shared_ptr<Entry>>& entries)
{
    for (const auto& entry : entries) {
        if (!entry->done)
            return false;
    }
    return true;
}

bool anyCanceled(const std::vector<std::shared_ptr<Entry>>& entries)
{
    for (const auto& entry : entries) {
        if (canceled(*entry))
            return true;
    }
    return false;
}

} // namespace

void HttpServer::start()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    ++s.users;
    if (s.daemon) {
        logText("daemon is running\n");
        return;
    }
    const unsigned int timeout = static_cast<unsigned int>(std::max<long long>(
        1, Delays::scaled(Delays::LocalServerConnectionTimeout).count() / 1000));
    for (int candidate : ports()) {
        MHD_Daemon* daemon = MHD_start_daemon(
            MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD,
            static_cast<uint16_t>(candidate), nullptr, nullptr, &accessHandler, nullptr,
            MHD_OPTION_CONNECTION_TIMEOUT, timeout, MHD_OPTION_NOTIFY_COMPLETED, &requestCompleted,
            nullptr, MHD_OPTION_URI_LOG_CALLBACK, &requestStarted, nullptr, MHD_OPTION_END);
        if (daemon) {
            s.daemon.reset(daemon);
            s.port = candidate;
            logFormat(boost::format("Listen port: %1%\n") % candidate);
            return;
        }
    }
    std::cerr << "MHD_start_daemon failed!" << std::endl;
}

void HttpServer::stop()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    // Every start counted a user, also one that found no free port.
    if (s.users > 0)
        --s.users;
    if (!s.daemon) {
        logText("daemon is not running\n");
        return;
    }
    if (s.users > 0) {
        logText("daemon is still running\n");
        return;
    }
    logText("Stop daemon\n");
    s.daemon.reset();
}

int HttpServer::port()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.startMutex);
    return s.port;
}

void HttpServer::setPorts(const std::vector<int>& ports)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.portsMutex);
    s.ports = ports;
}

std::vector<int> HttpServer::ports()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.portsMutex);
    return s.ports.empty() ? defaultPorts() : s.ports;
}

void HttpServer::wakeWaits()
{
    wakeWaiters();
}

std::string HttpServer::pathOf(const std::string& url)
{
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &error) != URI_SUCCESS)
        return {};
    const char* from = nullptr;
    if (uri.portText.first)
        from = uri.portText.afterLast;
    else if (uri.hostText.first)
        from = uri.hostText.afterLast;
    if (from && *from == ']')
        ++from;
    std::string key = from ? std::string(from) : url;
    uriFreeUriMembersA(&uri);
    return key;
}

std::shared_ptr<HttpServer::Entry> HttpServer::registerEntry(const std::string& url)
{
    State& s = state();
    std::shared_ptr<Entry>& slot = s.entries[pathOf(url)];
    if (!slot)
        slot = std::make_shared<Entry>();
    return slot;
}

void HttpServer::registerTransfer(const std::string& url, Reader reader, Writer writer,
                                  std::uint64_t offset, std::uint64_t size,
                                  Transfer::EventFunction event,
                                  std::shared_ptr<const std::atomic<bool>> cancel)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mapMutex);
    std::shared_ptr<Entry> entry = registerEntry(url);
    std::lock_guard<std::mutex> guard(entry->guard);
    entry->url = url;
    if (reader)
        entry->reader = std::move(reader);
    if (writer)
        entry->writer = std::move(writer);
    entry->start = offset;
    entry->size = size;
    entry->event = std::move(event);
    entry->cancel = std::move(cancel);
}

void HttpServer::registerReceive(const std::string& url, std::uint64_t size, Writer writer,
                                 std::uint64_t offset, Transfer::EventFunction event,
                                 std::shared_ptr<const std::atomic<bool>> cancel)
{
    registerTransfer(url, Reader(), std::move(writer), offset, size, std::move(event),
                     std::move(cancel));
}

void HttpServer::registerSend(Reader reader, std::uint64_t offset, std::uint64_t size,
                              const std::string& url, Transfer::EventFunction event,
                              std::shared_ptr<const std::atomic<bool>> cancel)
{
    registerTransfer(url, std::move(reader), Writer(), offset, size, std::move(event),
                     std::move(cancel));
}

bool HttpServer::waitAll(const std::list<std::string>& urls)
{
    State& s = state();
    std::vector<std::shared_ptr<Entry>> entries;
    std::vector<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(s.mapMutex);
        std::set<const Entry*> seen;
        for (const std::string& url : urls) {
            const std::string key = pathOf(url);
            auto it = s.entries.find(key);
            if (it != s.entries.end() && seen.insert(it->second.get()).second) {
                entries.push_back(it->second);
                keys.push_back(key);
            }
        }
    }
    if (entries.empty())
        return false;

    std::uint64_t seenGeneration;
    {
        std::lock_guard<std::mutex> lock(s.waitMutex);
        seenGeneration = s.generation;
    }
    if (!allDone(entries) && !anyCanceled(entries)) {
        using Clock = std::chrono::steady_clock;
        const auto stall =
            Delays::scaled(Delays::LocalServerStall +
                           Delays::LocalServerStallPer200 * static_cast<int>(urls.size() / 200));
        const auto round = stall + Delays::scaled(Delays::LocalServerWaitSlack);
        std::uint64_t last = 0;
        for (;;) {
            const auto t0 = Clock::now();
            {
                // A wake-up that came since the last look ends the wait at
                // once; a cancel wakes it too, so nobody waits out the stall
                // time for a peer that is no longer wanted.
                std::unique_lock<std::mutex> lock(s.waitMutex);
                s.wake.wait_for(lock, round, [&] {
                    return s.generation != seenGeneration || anyCanceled(entries);
                });
                seenGeneration = s.generation;
            }
            if (allDone(entries) || anyCanceled(entries))
                break;
            const std::uint64_t reached = sum(entries, false);
            if (t0 + stall < Clock::now() && reached == last)
                break;
            last = reached;
        }
    }

    {
        std::lock_guard<std::mutex> lock(s.mapMutex);
        for (size_t i = 0; i < entries.size(); ++i) {
            auto it = s.entries.find(keys[i]);
            if (it != s.entries.end() && it->second == entries[i])
                s.entries.erase(it);
        }
    }
    for (const auto& entry : entries) {
        std::lock_guard<std::mutex> guard(entry->guard);
        entry->detached = true;
    }
    return sum(entries, false) == sum(entries, true);
}

} // namespace Velkaro
