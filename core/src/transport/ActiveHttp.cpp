#include "velkaro/transport/ActiveHttp.h"

#include "velkaro/rest/ProxyStep.h"
#include "velkaro/rest/ResolverStep.h"
#include "velkaro/rest/TlsSettings.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Log.h"

#include <curl/curl.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/format.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace Velkaro {

namespace {

// libcurl's pieces are made larger than its default, so a large file takes
// fewer callbacks and system calls.
constexpr long TransferBufferSize = 256 * 1024;

// libcurl hands a body over in pieces of 16 KiB at most. They are gathered
// into blocks of this size before they reach the file: a large file then
// costs a write and a progress event per block instead of per piece.
constexpr std::size_t WriteBlock = 1024 * 1024;

struct SlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

bool isHttpUrl(const std::string& url)
{
    return boost::algorithm::istarts_with(url, "http://") ||
           boost::algorithm::istarts_with(url, "https://");
}

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

// The first offset of a "bytes first-last/total" value; false when the value
// has another form.
bool rangeStart(const std::string& value, std::uint64_t& first)
{
    if (!boost::algorithm::istarts_with(value, "bytes "))
        return false;
    const char* p = value.c_str() + 6;
    while (*p == ' ')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(p, &end, 10);
    if (errno == ERANGE || !end || *end != '-')
        return false;
    first = parsed;
    return true;
}

} // namespace

struct ActiveHttp::Request
{
    CURL* curl = nullptr;
    std::string url;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    Writer writer;
    Reader reader;
    bool upload = false;

    // Per try.
    std::uint64_t position = 0;
    // Body bytes that follow position, not yet handed to the writer.
    std::vector<char> pending;
    bool bodyChecked = false;
    bool discardBody = false;
    // The answer cannot be used at all (an over-long body, another range
    // than the one asked for); retrying would get the same.
    bool unusableAnswer = false;
    // Asked for the bytes from the end of the file on, the server said there
    // are none: the file is whole.
    bool nothingLeft = false;
    bool sourceFailed = false;
    std::string contentRange;
    std::uint64_t lastReported = UINT64_MAX;

    ActiveHttp* owner = nullptr;
};

namespace {

size_t headerCallback(char* data, size_t size, size_t count, void* userdata)
{
    auto* request = static_cast<ActiveHttp::Request*>(userdata);
    const size_t length = size * count;
    const std::string line(data, length);
    if (boost::algorithm::starts_with(line, "HTTP/")) {
        // A new answer (after 100 Continue, for example) starts over.
        request->contentRange.clear();
    } else if (boost::algorithm::istarts_with(line, "Content-Range:")) {
        request->contentRange = boost::algorithm::trim_copy(line.substr(14));
    }
    return length;
}

size_t discardCallback(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Raises a progress event when the position moved since the last one. The
// end is left to the end event, which follows at once: a small file then
// costs no progress event at all.
void reportProgress(ActiveHttp::Request& request, std::uint64_t reached)
{
    if (reached >= request.size)
        return;
    if (reached != request.lastReported) {
        request.lastReported = reached;
        request.owner->notify(request.url, reached, request.size, Transfer::EventProgress);
    }
}

// Hands the gathered bytes to the writer; false when it fails.
bool flushPending(ActiveHttp::Request& request)
{
    const char* data = request.pending.data();
    size_t left = request.pending.size();
    while (left > 0) {
        const std::uint32_t piece = static_cast<std::uint32_t>(std::min<size_t>(left, UINT32_MAX));
        const int n = request.writer(data, request.position, piece);
        if (n < 1) {
            request.pending.clear();
            return false;
        }
        request.position += static_cast<std::uint64_t>(n);
        data += n;
        left -= static_cast<size_t>(n);
    }
    request.pending.clear();
    return true;
}

size_t writeCallback(char* data, size_t size, size_t count, void* userdata)
{
    auto* request = static_cast<ActiveHttp::Request*>(userdata);
    const size_t length = size * count;
    // libcurl may hand over many pieces between two progress calls.
    if (request->owner->isCanceled())
        return 0;
    if (!request->bodyChecked) {
        request->bodyChecked = true;
        long status = 0;
        curl_easy_getinfo(request->curl, CURLINFO_RESPONSE_CODE, &status);
        if (!isSuccess(status)) {
            // An error page is not file data.
            request->discardBody = true;
        } else if (status == 206 && request->offset == 0) {
            // Nothing but the whole file was asked for: a part of it, whatever
            // range it names, is not that.
            logFormat(boost::format("part answer \"%1%\" to a request for the whole file: %2%\n") %
                      request->contentRange % request->url);
            request->unusableAnswer = true;
            return 0;
        } else if (status == 206) {
            std::uint64_t first = 0;
            if (!rangeStart(request->contentRange, first) || first != request->offset) {
                logFormat(boost::format("unexpected range \"%1%\" for offset %2%\n") %
                          request->contentRange % request->offset);
                request->unusableAnswer = true;
                return 0;
            }
        } else if (request->offset != 0) {
            // The server ignored the range and sends the whole file: it is
            // written again from its first byte.
            logFormat(boost::format("range ignored, restart from 0: %1%\n") % request->url);
            request->position = 0;
        }
    }
    if (request->discardBody)
        return length;
    if (request->position + request->pending.size() + length > request->size) {
        logFormat(boost::format("answer longer than %1% bytes: %2%\n") % request->size %
                  request->url);
        request->unusableAnswer = true;
        return 0;
    }
    request->pending.insert(request->pending.end(), data, data + length);
    // Under a speed limit every piece goes at once, so the writer paces
    // the transfer as finely as before.
    if (request->owner->speedLimit() == 0 && request->pending.size() < WriteBlock &&
        request->position + request->pending.size() < request->size)
        return length;
    if (!flushPending(*request))
        return 0;
    reportProgress(*request, request->position);
    return length;
}

size_t readCallback(char* buffer, size_t size, size_t count, void* userdata)
{
    auto* request = static_cast<ActiveHttp::Request*>(userdata);
    if (request->owner->isCanceled())
        return CURL_READFUNC_ABORT;
    if (request->position >= request->size)
        return 0;
    const std::uint64_t left = request->size - request->position;
    const std::uint32_t wanted = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({left, static_cast<std::uint64_t>(size * count), UINT32_MAX}));
    const int n = request->reader(buffer, request->position, wanted);
    if (n < 1) {
        // A source that fails or ends before its announced size cannot
        // complete the body the server is waiting for.
        request->sourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    request->position += static_cast<std::uint64_t>(n);
    return static_cast<size_t>(n);
}

int progressCallback(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow)
{
    auto* request = static_cast<ActiveHttp::Request*>(userdata);
    if (request->owner->isCanceled())
        return 1;
    (void)dltotal;
    (void)ultotal;
    std::uint64_t reached;
    if (request->upload) {
        reached = request->offset + static_cast<std::uint64_t>(ulnow < 0 ? 0 : ulnow);
    } else {
        if (dlnow <= 0 || request->discardBody || !request->bodyChecked)
            return 0;
        reached = request->position;
    }
    reportProgress(*request, reached);
    return 0;
}

} // namespace

void ActiveHttp::EasyCleanup::operator()(void* curl) const
{
    curl_easy_cleanup(curl);
}

bool ActiveHttp::receive(const std::string& url, std::uint64_t size, Writer writer,
                         std::uint64_t offset)
{
    Request request;
    request.url = url;
    request.size = size;
    request.offset = offset;
    request.writer = std::move(writer);
    return run(request);
}

bool ActiveHttp::send(Reader reader, std::uint64_t offset, std::uint64_t size,
                      const std::string& url)
{
    Request request;
    request.url = url;
    request.size = size;
    request.offset = offset;
    request.reader = std::move(reader);
    request.upload = true;
    return run(request);
}

bool ActiveHttp::run(Request& request)
{
    if (!isHttpUrl(request.url)) {
        logFormat(boost::format("not an http or https URL: %1%\n") % request.url);
        return false;
    }
    if (request.offset > request.size) {
        logFormat(boost::format("offset %1% beyond size %2%: %3%\n") % request.offset %
                  request.size % request.url);
        return false;
    }
    // One handle for every file of this transport: its connections to the
    // peer stay open from one file to the next.
    if (!m_curl)
        m_curl.reset(curl_easy_init());
    else
        curl_easy_reset(m_curl.get());
    if (!m_curl)
        return false;
    CURL* const curl = m_curl.get();
    request.curl = curl;
    request.owner = this;
    request.position = request.offset;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    TlsSettings::apply(curl);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(Delays::scaled(Delays::TransferConnectTimeout).count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 10L);
    curl_easy_setopt(
        curl, CURLOPT_LOW_SPEED_TIME,
        std::max(1L,
                 static_cast<long>(Delays::scaled(Delays::TransferLowSpeedTime).count() / 1000)));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    leaveLookupBehindAtEnd(curl);

    if (useProxy() && isServerRelay())
        applyProxy(curl, request.url, proxyUser(), proxyPassword());
    else
        useDirectConnection(curl);

    HeaderList headers(curl_slist_append(nullptr, "User-Agent: velkaro/1.0"));
    if (request.offset != 0) {
        const std::string line = request.upload
                                     ? (boost::format("Content-Range: bytes %1%-%2%/%3%") %
                                        request.offset % request.size % request.size)
                                           .str()
                                     : (boost::format("Range: bytes=%1%-") % request.offset).str();
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            headers.release();
            headers.reset(grown);
        }
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request);

    if (request.upload) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, TransferBufferSize);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.size - request.offset));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readCallback);
        curl_easy_setopt(curl, CURLOPT_READDATA, &request);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discardCallback);
    } else {
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, TransferBufferSize);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
    }
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    notify(request.url, request.offset, request.size, EventStart);
    const long status = perform(request);
    // The handle keeps no pointer into this request or its headers.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    request.curl = nullptr;

    bool ok = false;
    if (request.position == request.size) {
        if (request.upload)
            ok = isSuccess(status);
        else
            ok = status == 200 || (request.offset != 0 && status == 206) || request.nothingLeft;
    }
    // An answer that reached the size but is not taken must not look
    // complete, and nothing of an unusable one is kept; one that ended
    // short is only interrupted.
    if (!ok && (request.unusableAnswer || (request.position == request.size && !isCanceled())))
        notify(request.url, request.offset, request.size, EventRefused);
    else
        notify(request.url, request.position, request.size, EventEnd);
    return ok;
}

long ActiveHttp::perform(Request& request)
{
    using Clock = std::chrono::steady_clock;
    const auto base = Clock::now();
    long result = 0;
    for (int i = 0; i < 20 && !isCanceled(); ++i) {
        request.position = request.offset;
        request.bodyChecked = false;
        request.discardBody = false;
        request.unusableAnswer = false;
        request.nothingLeft = false;
        request.sourceFailed = false;
        request.contentRange.clear();
        m_networkError = false;
        m_fileError = false;

        request.pending.clear();
        if (!request.upload)
            request.pending.reserve(static_cast<size_t>(std::min<std::uint64_t>(
                WriteBlock + CURL_MAX_WRITE_SIZE, request.size - request.offset)));
        CURLcode code = curl_easy_perform(request.curl);
        // What arrived before the end of a try is kept, as if it had been
        // written piece by piece.
        if (!request.upload && !request.pending.empty() && !flushPending(request))
            code = CURLE_WRITE_ERROR;
        if (code != CURLE_OK) {
            char* effective = nullptr;
            curl_easy_getinfo(request.curl, CURLINFO_EFFECTIVE_URL, &effective);
            logFormat(boost::format("file transfer failed (%1%): %2% (%3%)\n") %
                      static_cast<int>(code) % curl_easy_strerror(code) %
                      (effective ? effective : ""));
            if (request.unusableAnswer || isCanceled())
                break;
            if (request.sourceFailed || code == CURLE_WRITE_ERROR || code == CURLE_READ_ERROR) {
                m_fileError = true;
                break;
            }
            if (code == CURLE_COULDNT_CONNECT || code == CURLE_SSL_CONNECT_ERROR ||
                code == CURLE_OPERATION_TIMEDOUT)
                m_networkError = true;
        } else {
            curl_easy_getinfo(request.curl, CURLINFO_RESPONSE_CODE, &result);
            if (isSuccess(result))
                break;
            if (result == 416 && !request.upload && request.offset == request.size &&
                (request.contentRange.empty() ||
                 request.contentRange == "bytes */" + std::to_string(request.size))) {
                request.nothingLeft = true;
                break;
            }
        }
        if (Clock::now() - base > Delays::scaled(Delays::TransferRetryWindow))
            break;
        if (isCanceled())
            break;
        std::this_thread::sleep_for(
            Delays::scaled(i > 4 ? Delays::TransferRetryLongPause : Delays::TransferRetryPause));
    }
    // An unusable answer leaves the last status meaningless for success.
    if (request.unusableAnswer)
        return 0;
    return result;
}

} // namespace Velkaro
