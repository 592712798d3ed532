/*
 * Uploads and downloads profile pictures over HTTP with libcurl, using one handle per transfer.
 * Both paths share prepareHandle, which sets the protocols, redirects, stall limit, TLS, a direct
 * connection and a cancel check. Each path then adds its own callbacks: uploads read from an
 * in-memory vector through UploadSource, and downloads append into one through DownloadSink under
 * a size ceiling. Success means the transfer finished and the server answered 200. readFileBytes
 * loads a file into such a vector.
 */
#include "velkaro/service/PictureTransfer.h"

#include "velkaro/rest/ProxyStep.h"
#include "velkaro/rest/ResolverStep.h"
#include "velkaro/rest/TlsSettings.h"
#include "velkaro/runtime/Delays.h"
#include "velkaro/runtime/Log.h"
#include "velkaro/transport/WideFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace Velkaro {

namespace {

struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Bytes per second below which a picture transfer counts as stalled.
constexpr long PictureLowSpeedLimit = 10;

// Tracks the read position in the bytes being uploaded; the vector must outlive the transfer.
struct UploadSource
{
    const std::vector<unsigned char>* bytes;
    std::size_t offset = 0;
};

// Hands libcurl up to size*count bytes from the current offset. Returning 0 once everything has
// been sent ends the body.
size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* source = static_cast<UploadSource*>(user);
    const std::size_t left = source->bytes->size() - source->offset;
    const std::size_t n = std::min(left, size * count);
    if (n > 0)
        std::copy_n(source->bytes->data() + source->offset, n, buffer);
    source->offset += n;
    return n;
}

// A redirect of the PUT sends the bytes again from the start.
int seekUpload(void* user, curl_off_t offset, int origin)
{
    auto* source = static_cast<UploadSource*>(user);
    // Only absolute seeks within the data are allowed; anything else is refused with
    // CURL_SEEKFUNC_CANTSEEK.
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::uint64_t>(offset) > source->bytes->size())
        return CURL_SEEKFUNC_CANTSEEK;
    source->offset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Takes and drops an upload's answer body, since only the status is used.
size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct DownloadSink
{
    std::vector<unsigned char>* bytes;
    bool tooLarge = false;
};

size_t collectDownload(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<DownloadSink*>(user);
    const std::size_t n = size * count;
    // Answers without a length are only caught here.
    if (sink->bytes->size() + n > MaxPictureBytes) {
        sink->tooLarge = true;
        // Returning fewer bytes than given makes libcurl abort with a write error, and tooLarge
        // tells that case apart from other failures.
        return 0;
    }
    sink->bytes->insert(sink->bytes->end(), data, data + n);
    return n;
}

int abortWhenCanceled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* canceled = static_cast<const PictureCancel*>(user);
    // A nonzero return aborts the transfer, and an empty cancel function never aborts.
    return (*canceled && (*canceled)()) ? 1 : 0;
}

// What uploads and downloads share: the address (http and https only, also
// after redirects), verified TLS, no proxy, no signals, no wait for a name
// lookup at the end, and the cancel check.
void prepareHandle(CURL* curl, const std::string& url, const PictureCancel& canceled,
                   char* errorBuffer)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    leaveLookupBehindAtEnd(curl);
    // A store that stops answering must not hold its caller for good.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, PictureLowSpeedLimit);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     Delays::scaledSeconds(Delays::PictureLowSpeedTime));
    TlsSettings::apply(curl);
    useDirectConnection(curl);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCanceled);
    // libcurl keeps pointers to canceled and errorBuffer, so both must stay alive until
    // curl_easy_perform returns. The callers keep them on their own stack.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &canceled);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
}

std::string errorText(CURLcode code, const char* errorBuffer)
{
    // Uses libcurl's own message when it filled the buffer, and otherwise the generic text for the
    // code.
    return errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
}

long responseStatus(CURL* curl)
{
    // Stays 0 when no answer was received.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace

bool readFileBytes(const std::wstring& path, std::vector<unsigned char>& bytes)
{
    std::uint64_t size = 0;
    // Fails when the size cannot be read or the file cannot be opened. On a read error the vector
    // is also emptied.
    if (!WideFile::sizeOf(path, size))
        return false;
    WideFile file;
    if (!file.open(path, WideFile::Mode::Read))
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int64_t n =
            file.readAt(reinterpret_cast<char*>(bytes.data()) + done, bytes.size() - done, done);
        if (n < 0) {
            bytes.clear();
            return false;
        }
        // A read of 0 bytes ends the loop early.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // The file shrank since its size was taken: keep what is really there.
    bytes.resize(done);
    return true;
}

bool uploadPicture(const std::string& url, const std::vector<unsigned char>& bytes,
                   const PictureCancel& canceled)
{
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    prepareHandle(h, url, canceled, errorBuffer);

    UploadSource source{&bytes};
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &source);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, seekUpload);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &source);
    // The length is announced up front, so the request carries a Content-Length.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);

    // The header list must outlive curl_easy_perform, and it is freed when the function returns.
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: image/jpeg"));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        logFormat(boost::format("upload picture failed: %1%\n") % errorText(code, errorBuffer));
        return false;
    }
    // A completed transfer still fails unless the answer was 200.
    return responseStatus(h) == 200;
}

bool downloadPicture(const std::string& url, std::vector<unsigned char>& bytes,
                     const PictureCancel& canceled)
{
    // The result is this answer's bytes alone, whatever the vector held.
    bytes.clear();
    CurlHandle curl(curl_easy_init());
    if (!curl)
        return false;
    CURL* h = curl.get();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    prepareHandle(h, url, canceled, errorBuffer);

    DownloadSink sink{&bytes};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectDownload);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    // Refused before the first byte when the answer announces its length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxPictureBytes));

    const CURLcode code = curl_easy_perform(h);
    bool ok = false;
    if (code == CURLE_OK) {
        ok = responseStatus(h) == 200;
    } else if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        logFormat(boost::format("download picture failed: larger than %1% bytes\n") %
                  MaxPictureBytes);
    } else {
        logFormat(boost::format("download picture failed: %1%\n") % errorText(code, errorBuffer));
    }
    // Partial data from an aborted or non-200 transfer is never left in bytes.
    if (!ok)
        bytes.clear();
    return ok;
}

} // namespace Velkaro
