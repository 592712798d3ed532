#include "velkaro/transport/ServerRequest.h"

#include "velkaro/runtime/Log.h"
#include "velkaro/transport/EntryTable.h"
#include "velkaro/transport/RangeHeader.h"
#include "velkaro/transport/ServerEntry.h"

#include <unistd.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Velkaro {

namespace {

// The buffer of an answer that is read through the registration's reader:
// whole files go this way too, so it is large enough that the copy through
// it costs little next to sending the bytes straight from the file.
constexpr size_t ReadBlock = 1024 * 1024;
// An answer up to this length that must be read through the reader is read
// whole before it is queued: the library then sends its header and body in
// one write, where a reader's answer costs a write (and the peer a wake-up)
// for each.
constexpr std::uint64_t WholeAnswer = 64 * 1024;

struct ResponseRelease
{
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using Response = std::unique_ptr<MHD_Response, ResponseRelease>;

const char* header(MHD_Connection* connection, const char* name)
{
    return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

int socketOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

ConnectionWatch::Connection* watched(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionWatch::Connection*>(info->socket_context) : nullptr;
}

bool parseLength(const char* text, std::uint64_t& value)
{
    value = 0;
    if (!text || !*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(*text - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

MHD_Result answer(MHD_Connection* connection, unsigned int status, const char* body,
                  const std::string& contentRange = {})
{
    Response response(MHD_create_response_from_buffer(
        std::char_traits<char>::length(body), const_cast<char*>(body), MHD_RESPMEM_PERSISTENT));
    if (!response)
        return MHD_NO;
    if (!contentRange.empty())
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_RANGE,
                                contentRange.c_str());
    return MHD_queue_response(connection, status, response.get());
}

// What a GET answer read through the registration needs; owned by the answer.
struct Body
{
    std::shared_ptr<ServerEntry> entry;
    std::uint64_t first = 0;
};

ssize_t readBody(void* cls, uint64_t position, char* buffer, size_t max)
{
    auto* body = static_cast<Body*>(cls);
    ServerEntry& entry = *body->entry;
    auto lock = entry.lock();
    if (entry.phase() == ServerEntry::Phase::Detached ||
        entry.phase() == ServerEntry::Phase::Failed)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (entry.canceled())
        return MHD_CONTENT_READER_END_OF_STREAM;
    const std::uint64_t offset = body->first + position;
    const int n =
        entry.read(buffer, offset, static_cast<std::uint32_t>(std::min<size_t>(max, INT_MAX)));
    if (n <= 0) {
        // The announced length can no longer be delivered.
        entry.fail();
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    entry.progressed(offset + static_cast<std::uint64_t>(n));
    return n;
}

// Reads length bytes (at most WholeAnswer) of entry's file at first into
// buffer, straight from the file, and then looks at the file; false when
// they cannot all be read (the file is shorter) or the file changed.
bool readWhole(ServerEntry& entry, char* buffer, std::uint64_t first, size_t length)
{
    const int fd = entry.openFile();
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, buffer + done, length - done, static_cast<off_t>(first + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    // Nothing has reached the peer yet: the answer's end tells how far it
    // went.
    return done == length && entry.sourceUnchanged();
}

void freeBody(void* cls)
{
    std::unique_ptr<Body> owned(static_cast<Body*>(cls));
}

} // namespace

ServerRequest::ServerRequest(const char* uri) : m_uri(uri ? uri : ""), m_rawUri(uri) {}

void* ServerRequest::begun(void*, const char* uri, MHD_Connection*)
{
    return std::make_unique<ServerRequest>(uri).release();
}

MHD_Result ServerRequest::access(void* context, MHD_Connection* connection, const char*,
                                 const char* method, const char* version, const char* data,
                                 size_t* dataSize, void** request)
{
    auto* self = static_cast<ServerRequest*>(*request);
    if (!self)
        return MHD_NO;
    if (!self->m_entry) {
        if (self->m_answered) {
            *dataSize = 0;
            return MHD_YES;
        }
        return self->open(*static_cast<Context*>(context), connection, method, version);
    }
    if (self->m_get)
        return self->get(*static_cast<Context*>(context), connection);
    return self->put(connection, data, dataSize);
}

void ServerRequest::completed(void* context, MHD_Connection*, void** request,
                              MHD_RequestTerminationCode code)
{
    std::unique_ptr<ServerRequest> self(static_cast<ServerRequest*>(*request));
    *request = nullptr;
    if (self)
        self->end(*static_cast<Context*>(context), code);
}

void ServerRequest::connection(void* context, MHD_Connection* connection, void** socketContext,
                               MHD_ConnectionNotificationCode code)
{
    ConnectionWatch& watch = static_cast<Context*>(context)->watch;
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* peer =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        *socketContext = watch.opened(socketOf(connection), peer ? peer->client_addr : nullptr);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED)
        watch.closed(static_cast<ConnectionWatch::Connection*>(*socketContext));
}

bool ServerRequest::targetHasNul(const char* version) const
{
    if (m_uri.find("%00") != std::string::npos)
        return true;
    // The library ends the target where the version begins; a target that
    // reads as shorter than that holds a NUL byte.
    if (!version || !m_rawUri)
        return false;
    const auto from = reinterpret_cast<std::uintptr_t>(m_rawUri);
    const auto to = reinterpret_cast<std::uintptr_t>(version);
    return to > from && to - from <= 65536 && to - from - 1 != m_uri.size();
}

MHD_Result ServerRequest::refuse(MHD_Connection* connection, unsigned int status,
                                 const std::string& contentRange)
{
    m_answered = true;
    return answer(connection, status, "", contentRange);
}

MHD_Result ServerRequest::open(Context& context, MHD_Connection* connection, const char* method,
                               const char* version)
{
    m_connection = watched(connection);
    context.watch.headersArrived(m_connection);
    if (targetHasNul(version))
        return refuse(connection, MHD_HTTP_BAD_REQUEST);
    const std::string verb = method ? method : "";
    m_get = verb == MHD_HTTP_METHOD_GET;
    const bool put = verb == MHD_HTTP_METHOD_PUT;
    if (!m_get && !put)
        return refuse(connection, MHD_HTTP_NOT_FOUND);
    std::shared_ptr<ServerEntry> entry = context.table.find(m_uri);
    if (!entry || !entry->serves(m_get))
        return refuse(connection, MHD_HTTP_NOT_FOUND);
    m_entry = std::move(entry);
    const MHD_Result result = m_get ? openGet(connection) : openPut(connection);
    // A refused request never reaches the registration.
    if (m_answered)
        m_entry.reset();
    return result;
}

MHD_Result ServerRequest::openGet(MHD_Connection* connection)
{
    ServerEntry& entry = *m_entry;
    const std::uint64_t size = entry.size();
    const RangeHeader range = RangeHeader::fromRange(header(connection, MHD_HTTP_HEADER_RANGE));
    std::uint64_t first = 0;
    std::uint64_t end = size;
    if (range.form == RangeHeader::Form::Bytes) {
        // Only a file the peer holds whole is asked for from its end; the
        // end of one still owed gives nothing and ends nothing.
        if (range.first >= size && !(range.first == size && entry.owesNothing()))
            return refuse(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE,
                          "bytes */" + std::to_string(size));
        first = range.first;
        end = range.hasLast && range.last < size ? range.last + 1 : size;
    }
    // Anything else in "Range" is not a range this server serves: the whole
    // file goes, as if none was asked for.
    auto lock = entry.lock();
    if (entry.phase() == ServerEntry::Phase::Failed ||
        entry.phase() == ServerEntry::Phase::Detached)
        return refuse(connection, MHD_HTTP_NOT_FOUND);
    m_first = m_position = first;
    m_end = end;
    entry.started(first);
    // The answer goes with the next call: one queued before the library has
    // looked for a body would close the connection after it.
    return MHD_YES;
}

MHD_Result ServerRequest::get(Context& context, MHD_Connection* connection)
{
    if (m_answered)
        return MHD_YES;
    m_answered = true;
    ServerEntry& entry = *m_entry;
    auto lock = entry.lock();
    if (entry.phase() == ServerEntry::Phase::Failed ||
        entry.phase() == ServerEntry::Phase::Detached)
        return answer(connection, MHD_HTTP_NOT_FOUND, "");
    const bool canceled = entry.canceled();
    if (m_first == entry.size() && m_first != 0) {
        // Nothing of the file is left to send: the answer closes it, with
        // the range written the way the peers write it.
        lock.unlock();
        return answer(connection, MHD_HTTP_PARTIAL_CONTENT, "",
                      (boost::format("bytes %1%-%1%/%1%") % m_first).str());
    }
    Response response;
    int fd = -1;
    // The library reads an answer from the descriptor without us, so the
    // file could change under it unseen: an answer that carries a checked
    // file's last bytes reads them here instead, where the file is looked at
    // before they go and the connection is cut rather than end a torn file.
    if (!canceled && entry.sendsFromFile() && !(m_end == entry.size() && entry.checksSource())) {
        fd = entry.openFile();
        if (fd < 0) {
            logFormat(boost::format("cannot open the file of %1%\n") % entry.url());
            entry.fail();
            return answer(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "");
        }
        // The library reads the range straight from the file (by sendfile
        // where it can) and closes the descriptor with the answer.
        response.reset(MHD_create_response_from_fd_at_offset64(m_end - m_first, fd, m_first));
        if (!response) {
            ::close(fd);
            return MHD_NO;
        }
        m_sending = context.watch.watch(m_entry, socketOf(connection), m_first, m_end);
    } else if (!canceled && entry.sendsFromFile() && m_end - m_first <= WholeAnswer &&
               m_end > m_first) {
        const size_t length = static_cast<size_t>(m_end - m_first);
        std::unique_ptr<char, decltype(&std::free)> bytes(static_cast<char*>(std::malloc(length)),
                                                          &std::free);
        if (!bytes || !readWhole(entry, bytes.get(), m_first, length)) {
            // Cut off rather than answered: the peer never holds the range
            // whole.
            entry.fail();
            return MHD_NO;
        }
        response.reset(MHD_create_response_from_buffer(length, bytes.get(), MHD_RESPMEM_MUST_FREE));
        if (!response)
            return MHD_NO;
        bytes.release();
    } else {
        auto body = std::make_unique<Body>();
        body->entry = m_entry;
        body->first = m_first;
        // The library allocates the whole block with each answer: a small
        // file's answer gets a block of its own size.
        const size_t block = static_cast<size_t>(
            std::max<std::uint64_t>(1, std::min<std::uint64_t>(ReadBlock, m_end - m_first)));
        response.reset(MHD_create_response_from_callback(m_end - m_first, block, &readBody,
                                                         body.get(), &freeBody));
        if (!response)
            return MHD_NO;
        body.release();
    }
    lock.unlock();

    unsigned int status = MHD_HTTP_OK;
    if (canceled) {
        // The body ends at once.
        status = MHD_HTTP_PARTIAL_CONTENT;
    } else if (m_first != 0 || m_end != entry.size()) {
        const std::string value =
            (boost::format("bytes %1%-%2%/%3%") % m_first % (m_end - 1) % entry.size()).str();
        MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_RANGE, value.c_str());
        status = MHD_HTTP_PARTIAL_CONTENT;
    }
    return MHD_queue_response(connection, status, response.get());
}

MHD_Result ServerRequest::openPut(MHD_Connection* connection)
{
    ServerEntry& entry = *m_entry;
    const std::uint64_t size = entry.size();
    const RangeHeader range =
        RangeHeader::fromContentRange(header(connection, MHD_HTTP_HEADER_CONTENT_RANGE));
    if (range.form == RangeHeader::Form::Unreadable)
        return refuse(connection, MHD_HTTP_BAD_REQUEST);
    std::uint64_t first = 0;
    std::uint64_t end = size;
    // A range that names its last byte fixes the body's length; one that runs
    // to the total or beyond (the form active senders write) runs to the end.
    bool bounded = false;
    if (range.form == RangeHeader::Form::Bytes) {
        first = range.first;
        bounded = range.last < size;
        end = bounded ? range.last + 1 : size;
        logFormat(boost::format("requestPut start: %1%\n") % first);
    }
    // Bytes before the registration's start are held here already and stay
    // as they are.
    const bool fromEnd = first == size && entry.owesNothing();
    if ((range.form == RangeHeader::Form::Bytes && first >= size && !fromEnd) ||
        first < entry.start())
        return refuse(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE,
                      "bytes */" + std::to_string(size));
    if (const char* length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        std::uint64_t bodyLength = 0;
        if (!parseLength(length, bodyLength))
            return refuse(connection, MHD_HTTP_BAD_REQUEST);
        if (bodyLength > size - first) {
            logFormat(boost::format("PUT of %1% bytes at %2% beyond %3% refused\n") % bodyLength %
                      first % size);
            return refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE);
        }
        if (bounded && bodyLength != end - first)
            return refuse(connection, MHD_HTTP_BAD_REQUEST);
    }

    auto lock = entry.lock();
    // A finished file takes no more writes, also not from a second peer.
    if (entry.phase() != ServerEntry::Phase::Open)
        return refuse(connection, MHD_HTTP_NOT_FOUND);
    m_first = m_position = first;
    m_end = end;
    entry.started(first);
    return MHD_YES;
}

MHD_Result ServerRequest::put(MHD_Connection* connection, const char* data, size_t* dataSize)
{
    if (m_answered) {
        // The answer is out; what is left of the body is not stored.
        *dataSize = 0;
        return MHD_YES;
    }
    ServerEntry& entry = *m_entry;
    if (*dataSize == 0 || entry.canceled()) {
        m_bodyComplete = *dataSize == 0 && !entry.canceled();
        m_answered = true;
        *dataSize = 0;
        return answer(connection, MHD_HTTP_OK, " ");
    }
    auto lock = entry.lock();
    if (entry.phase() != ServerEntry::Phase::Open)
        return MHD_NO;
    if (*dataSize > m_end - m_position) {
        // Only known once the body arrives (no length was announced): the
        // connection is dropped, nothing past the end is stored.
        logFormat(boost::format("PUT body beyond %1% bytes refused: %2%\n") % m_end % m_uri);
        return MHD_NO;
    }
    const std::uint32_t piece = static_cast<std::uint32_t>(std::min<size_t>(*dataSize, INT_MAX));
    const int n = entry.write(data, m_position, piece);
    if (n < 1) {
        entry.fail();
        return MHD_NO;
    }
    m_position += static_cast<std::uint64_t>(n);
    entry.progressed(m_position);
    *dataSize -= static_cast<size_t>(n);
    return MHD_YES;
}

void ServerRequest::end(Context& context, MHD_RequestTerminationCode code)
{
    context.watch.awaitRequest(m_connection);
    if (!m_entry)
        return;
    auto lock = m_entry->lock();
    if (m_sending)
        context.watch.unwatch(m_sending);
    if (m_get && code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        m_entry->arrived(m_first, m_end);
    else if (!m_get && m_bodyComplete)
        m_entry->arrived(m_first, m_position);
    m_entry->ended();
}

} // namespace Velkaro
