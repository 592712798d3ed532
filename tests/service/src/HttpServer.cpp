/*
 * Runs libmicrohttpd with a thread per connection and turns its callbacks into calls of one
 * Handler. For each request, onUri creates an Exchange, which onAccess fills over several calls.
 * The first call comes once the headers are in and opens a sink or reserves a buffer; later calls
 * bring pieces of the body. The final call carries an empty piece: it builds an HttpRequest, calls
 * the handler and passes the HttpResponse to send. send wraps a stream callback, a descriptor or
 * the body text in an MHD_Response, and onCompleted frees the Exchange.
 */
#include "HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ParceloraService {

namespace {

// One request in progress; created when its request line arrives and freed
// when libmicrohttpd is done with it.
struct Exchange
{
    // The raw request target, query included; headOf splits it.
    std::string uri;
    // False until the first onAccess call, which comes before any body data.
    bool headersSeen = false;
    // Set once the body would pass MaxBodyBytes; later data is dropped and the request is answered
    // with 413.
    bool tooLarge = false;
    std::string body;
    std::shared_ptr<BodySink> sink;
    // Set when the sink's write returned false or threw; the rest of the body is then discarded.
    bool sinkFull = false;
};

// Destroys our reference to a response; MHD_queue_response keeps its own, so freeing ours right
// after queueing is the usual pattern.
struct ResponseFree
{
    void operator()(MHD_Response* r) const { MHD_destroy_response(r); }
};
using ResponsePtr = std::unique_ptr<MHD_Response, ResponseFree>;

// Called by MHD_get_connection_values once per header. Names are lower-cased and repeats are
// joined, so two Accept headers "a" and "b" give "a, b". Returning MHD_YES continues the
// iteration.
MHD_Result collectHeader(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    auto* headers = static_cast<std::map<std::string, std::string>*>(cls);
    if (!key)
        return MHD_YES;
    std::string name(key);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string v = value ? value : "";
    auto it = headers->find(name);
    if (it == headers->end())
        headers->emplace(name, v);
    else
        it->second += ", " + v;
    return MHD_YES;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A streamed body's pieces are this large at most.
constexpr size_t StreamBlock = 256 * 1024;

// cls points to a heap shared_ptr owned by the response. A read of zero or less ends the response
// with an error, so a StreamBody must deliver bytes until its length is reached.
ssize_t readStream(void* cls, uint64_t position, char* buffer, size_t max)
{
    const ssize_t n =
        (*static_cast<std::shared_ptr<StreamBody>*>(cls))->read(position, buffer, max);
    return n > 0 ? n : MHD_CONTENT_READER_END_WITH_ERROR;
}

// Called when the response is destroyed; deleting the heap shared_ptr drops this response's hold
// on the stream or text.
void freeStream(void* cls)
{
    std::unique_ptr<std::shared_ptr<StreamBody>> owner(
        static_cast<std::shared_ptr<StreamBody>*>(cls));
}

void freeText(void* cls)
{
    std::unique_ptr<std::shared_ptr<const std::string>> owner(
        static_cast<std::shared_ptr<const std::string>*>(cls));
}

// Returns MHD_NO for a drop, which makes libmicrohttpd close the connection without an answer, and
// also when no response could be created.
MHD_Result send(MHD_Connection* connection, HttpResponse answer)
{
    if (answer.drop)
        return MHD_NO;
    ResponsePtr response;
    // Streams and files of length zero fall through to the text branch, which sends body.
    if (answer.stream && answer.stream->length() > 0) {
        auto owner = std::make_unique<std::shared_ptr<StreamBody>>(answer.stream);
        response.reset(MHD_create_response_from_callback(answer.stream->length(), StreamBlock,
                                                         &readStream, owner.get(), &freeStream));
        // The holder passes to the response only once the response exists; otherwise the
        // unique_ptr deletes it here.
        if (response)
            owner.release();
    } else if (answer.file && answer.file->length() > 0) {
        // The descriptor is taken out of FileBody so that its destructor does not close it; the
        // response closes it after use, or it is closed here when no response was made.
        int fd = answer.file->release();
        response.reset(MHD_create_response_from_fd_at_offset64(answer.file->length(), fd,
                                                               answer.file->offset()));
        if (!response)
            ::close(fd);
    } else {
        // The text goes out from where it is: an answer of megabytes is not
        // copied on its way to the socket.
        auto owner = std::make_unique<std::shared_ptr<const std::string>>(
            answer.sharedBody ? std::move(answer.sharedBody)
                              : std::make_shared<const std::string>(std::move(answer.body)));
        // The string stays alive through owner until freeText runs, so the buffer passed to
        // libmicrohttpd stays valid.
        const std::string& text = **owner;
        response.reset(MHD_create_response_from_buffer_with_free_callback_cls(
            text.size(), const_cast<char*>(text.data()), &freeText, owner.get()));
        if (response)
            owner.release();
    }
    if (!response)
        return MHD_NO;
    if (!answer.contentType.empty())
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE,
                                answer.contentType.c_str());
    for (const auto& [name, value] : answer.headers)
        MHD_add_response_header(response.get(), name.c_str(), value.c_str());
    return MHD_queue_response(connection, static_cast<unsigned>(answer.status), response.get());
}

// Splits uri at the first '?': "/a/b?x=1" gives path "/a/b" and query "x=1"; without '?' the query
// stays empty.
HttpRequest headOf(MHD_Connection* connection, const char* method, const std::string& uri)
{
    HttpRequest request;
    request.method = method ? method : "";
    size_t mark = uri.find('?');
    request.path = uri.substr(0, mark);
    if (mark != std::string::npos)
        request.query = uri.substr(mark + 1);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
    request.timeMs = nowMs();
    return request;
}

// The raw URI still holds the query. The returned pointer becomes the context passed to onAccess
// and onCompleted.
void* onUri(void*, const char* uri, MHD_Connection*)
{
    auto exchange = std::make_unique<Exchange>();
    exchange->uri = uri ? uri : "";
    return exchange.release();
}

void onCompleted(void*, MHD_Connection*, void** context, enum MHD_RequestTerminationCode)
{
    // Takes the Exchange back into a unique_ptr, so it is freed however the request ended.
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(*context));
    *context = nullptr;
}

MHD_Result onAccess(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char*, const char* uploadData, size_t* uploadDataSize, void** context)
{
    const auto& callbacks = *static_cast<const HttpServer::Callbacks*>(cls);
    if (!*context) {
        // No request line was reported to onUri; fall back to the parsed path.
        auto exchange = std::make_unique<Exchange>();
        exchange->uri = url ? url : "";
        *context = exchange.release();
    }
    auto* exchange = static_cast<Exchange*>(*context);

    if (!exchange->headersSeen) {
        exchange->headersSeen = true;
        if (callbacks.opener) {
            try {
                // An opener that throws counts as giving no sink, so the body goes to memory.
                exchange->sink = callbacks.opener(headOf(connection, method, exchange->uri));
            } catch (const std::exception&) {
                // The handler answers a body-less request in its own way.
                exchange->sink.reset();
            }
        }
        // A long body is taken into one buffer of its announced size rather
        // than copied over and over as it grows.
        const char* length =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        if (!exchange->sink && length) {
            // strtoull gives 0 for text it cannot read, which reserves nothing. Above MaxBodyBytes
            // nothing is reserved, and the limit is enforced as the data arrives.
            const unsigned long long announced = std::strtoull(length, nullptr, 10);
            if (announced <= HttpServer::MaxBodyBytes)
                exchange->body.reserve(static_cast<std::size_t>(announced));
        }
        return MHD_YES;
    }
    // Setting *uploadDataSize to 0 tells libmicrohttpd the piece was used up; data that comes
    // after the sink filled is consumed and dropped.
    if (*uploadDataSize != 0 && exchange->sink) {
        if (!exchange->sinkFull) {
            try {
                exchange->sinkFull = !exchange->sink->write(uploadData, *uploadDataSize);
            } catch (const std::exception&) {
                exchange->sinkFull = true;
            }
        }
        *uploadDataSize = 0;
        return MHD_YES;
    }
    if (*uploadDataSize != 0) {
        // Once the total would pass the limit, this piece and every later one is discarded; the
        // 413 goes out at the final call.
        if (exchange->body.size() + *uploadDataSize > HttpServer::MaxBodyBytes)
            exchange->tooLarge = true;
        if (!exchange->tooLarge)
            exchange->body.append(uploadData, *uploadDataSize);
        *uploadDataSize = 0;
        return MHD_YES;
    }

    // Reached on the final call, which carries no data.
    if (exchange->tooLarge)
        return send(connection, HttpResponse::error(413, "body_too_large"));

    HttpRequest request = headOf(connection, method, exchange->uri);
    if (!exchange->body.empty())
        request.sharedBody = std::make_shared<const std::string>(std::move(exchange->body));
    request.sink = std::move(exchange->sink);
    request.timeMs = nowMs();

    HttpResponse answer;
    try {
        answer = callbacks.handler(request);
    } catch (const std::exception& e) {
        // A handler exception becomes a 500 JSON error that carries the exception text.
        answer = HttpResponse::error(500, "internal_error", e.what());
    }
    return send(connection, std::move(answer));
}

} // namespace

void HttpServer::DaemonStop::operator()(MHD_Daemon* daemon) const
{
    MHD_stop_daemon(daemon);
}

HttpServer::HttpServer(Handler handler)
{
    m_callbacks.handler = std::move(handler);
}

HttpServer::~HttpServer()
{
    stop();
}

// The address given with MHD_OPTION_SOCK_ADDR decides where the daemon binds. Afterwards port()
// reports the bound port, which differs from the argument when 0 was passed.
bool HttpServer::start(const std::string& host, std::uint16_t port, std::string& error)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + host;
        return false;
    }

    unsigned flags =
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG;
    // m_callbacks is passed by address to every onAccess call, so it must stay in place while the
    // daemon runs; the class cannot be copied.
    m_daemon.reset(MHD_start_daemon(
        flags, port, nullptr, nullptr, &onAccess, &m_callbacks, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<const sockaddr*>(&address), MHD_OPTION_URI_LOG_CALLBACK, &onUri, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr,
        // Room for large pieces of relayed bodies.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(1024 * 1024), MHD_OPTION_END));
    if (!m_daemon) {
        error = "cannot listen on " + host + ":" + std::to_string(port);
        return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
    // The port is read back so that a request for port 0 learns the one the system chose; without
    // it, the daemon is stopped again.
    if (!info || info->port == 0) {
        m_daemon.reset();
        error = "cannot learn the listening port";
        return false;
    }
    m_port = info->port;
    return true;
}

// Resetting the pointer calls MHD_stop_daemon through DaemonStop; a second call does nothing
// because m_daemon is then empty.
void HttpServer::stop()
{
    m_daemon.reset();
}

} // namespace ParceloraService
