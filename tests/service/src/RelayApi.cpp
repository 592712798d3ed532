/*
 * Serves the relay's file URLs. For a PUT, openUpload judges the request head and returns a
 * RelayUpload sink for any relay path, so the body is consumed either way; handle then turns that
 * sink's outcome into the answer. A GET is answered from the RelayStore's state. The answer comes
 * from the held bytes on disk, or through follow and a RelayStream while the sender is still
 * filling the file. The token and index in the path select the store's file, and nothing else
 * carries from one request to the next.
 */
#include "RelayApi.h"

#include "RelayStore.h"
#include "RelayStream.h"
#include "RelayUpload.h"
#include "State.h"
#include "TransferPaths.h"

#include <json/value.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ParceloraService {

namespace {

// How long an answer that follows an upload waits for the next bytes before
// it breaks off (divided by PARCELORA_TIME_DIVISOR).
constexpr std::int64_t StreamStallMs = 5000;

// A decimal number that fits 64 bits; nothing else.
bool parseNumber(const std::string& text, std::uint64_t& value)
{
    // At most 20 digits, since the largest 64-bit value has 20; the loop below still refuses
    // 20-digit values above it.
    if (text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = 0;
    for (char c : text) {
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Refuses before value * 10 + digit could pass the 64-bit maximum, so a too-large number
        // fails instead of wrapping.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

std::string trim(const std::string& s)
{
    // Strips spaces and tabs at both ends only; all-blank text becomes empty.
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// "bytes A-B/T" (or "bytes A-/T"): the start A; B and T are not needed, the
// size is the file's.
bool parseContentRange(const std::string& header, std::uint64_t& start)
{
    std::string text = trim(header);
    if (text.compare(0, 6, "bytes ") != 0)
        return false;
    size_t dash = text.find('-', 6);
    return dash != std::string::npos && parseNumber(trim(text.substr(6, dash - 6)), start);
}

// "bytes=A-" or "bytes=A-B"; anything else is no usable range.
bool parseRange(const std::string& header, std::uint64_t& first, bool& hasLast, std::uint64_t& last)
{
    std::string text = trim(header);
    if (text.compare(0, 6, "bytes=") != 0)
        return false;
    size_t dash = text.find('-', 6);
    // Unlike Content-Range, the numbers are not trimmed, so "bytes= 5-" fails. "bytes=100-199"
    // gives first 100 and last 199, "bytes=100-" leaves hasLast false, and "bytes=200-100" is
    // refused.
    if (dash == std::string::npos || !parseNumber(text.substr(6, dash - 6), first))
        return false;
    std::string tail = text.substr(dash + 1);
    hasLast = !tail.empty();
    if (hasLast && (!parseNumber(tail, last) || last < first))
        return false;
    return true;
}

HttpResponse heldAnswer(int status, const char* code, std::uint64_t held)
{
    // The body is {"error": code, "held": n}, with error left out when code is null, so a client
    // can resume from held.
    Json::Value body(Json::objectValue);
    if (code)
        body["error"] = code;
    body["held"] = Json::UInt64(held);
    return HttpResponse::json(status, body);
}

} // namespace

bool RelayApi::owns(const std::string& path)
{
    // A plain prefix test; the rest of the path is checked in parsePath.
    return path.compare(0, std::strlen(TransferPaths::Relay), TransferPaths::Relay) == 0;
}

bool RelayApi::parsePath(const std::string& path, std::string& token, std::size_t& index)
{
    if (!owns(path))
        return false;
    std::string rest = path.substr(std::strlen(TransferPaths::Relay));
    size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    token = rest.substr(0, slash);
    std::string number = rest.substr(slash + 1);
    std::uint64_t value = 0;
    // Nine digits at most keep the index inside even a 32-bit size_t. The number must end the
    // path, so "1/2" fails parseNumber.
    if (number.size() > 9 || !parseNumber(number, value))
        return false;
    index = static_cast<std::size_t>(value);
    // The token must be lowercase hex; an empty one was already refused by slash == 0.
    return token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::shared_ptr<BodySink> RelayApi::openUpload(const HttpRequest& head)
{
    using Outcome = RelayUpload::Outcome;
    // Null only for a non-PUT or a non-relay path. Every refused relay PUT still gets a sink whose
    // outcome carries the reason to finishUpload.
    if (head.method != "PUT" || !owns(head.path))
        return nullptr;
    std::string token;
    std::size_t index = 0;
    // Captures token and index by reference, so a refusal reports whatever parsePath had filled in
    // by then. Its generation and offset of 0 go unused, since a refused sink writes nothing.
    auto refuse = [&](Outcome outcome) {
        return std::make_shared<RelayUpload>(m_store, token, index, 0, 0, outcome);
    };
    if (!parsePath(head.path, token, index))
        return refuse(Outcome::Unknown);
    RelayStore::FileState file = m_store.state(token, index);
    if (!file.known)
        return refuse(Outcome::Unknown);
    // Without Content-Range the body is written from offset 0.
    std::uint64_t start = 0;
    if (head.hasHeader("content-range") && !parseContentRange(head.header("content-range"), start))
        return refuse(Outcome::BadRange);
    if (file.sealed)
        return refuse(Outcome::Sealed);
    // The start may lie inside the held bytes, which are then rewritten, but not past them. With
    // held 500, "bytes 400-" is taken and "bytes 600-" gets 416 with held 500, so no gap can form.
    if (start > file.held)
        return refuse(Outcome::NotHeld);
    // Content-Length is checked only when present. start > size is tested first so that size -
    // start cannot wrap: with size 1000 and start 400, lengths up to 600 pass.
    std::uint64_t length = 0;
    if (head.hasHeader("content-length") &&
        (!parseNumber(trim(head.header("content-length")), length) || start > file.size ||
         length > file.size - start))
        return refuse(Outcome::BeyondSize);
    // The generation read here ties the sink to this version of the file; a later prepare that
    // starts the file over makes its writes fail.
    return std::make_shared<RelayUpload>(m_store, token, index, file.generation, start,
                                         Outcome::Stored);
}

HttpResponse RelayApi::handle(const HttpRequest& request)
{
    if (request.method == "PUT")
        return finishUpload(request);
    if (request.method == "GET")
        return download(request);
    // Only PUT and GET reach the relay's files.
    return HttpResponse::error(405, "method_not_allowed");
}

HttpResponse RelayApi::finishUpload(const HttpRequest& request)
{
    using Outcome = RelayUpload::Outcome;
    // The sink that openUpload set up; any other sink, or none, means the body did not pass
    // through it.
    auto* upload = dynamic_cast<RelayUpload*>(request.sink.get());
    if (!upload)
        return HttpResponse::error(500, "not_streamed");
    // Read after the body was stored, so held reports how far the file is filled now.
    RelayStore::FileState file = m_store.state(upload->token(), upload->index());
    switch (upload->outcome()) {
    case Outcome::Stored:
        return heldAnswer(200, nullptr, file.held);
    case Outcome::Unknown:
        return HttpResponse::error(404, "no_such_transfer");
    case Outcome::BadRange:
        return HttpResponse::error(400, "bad_content_range");
    case Outcome::Sealed:
        return HttpResponse::error(409, "upload_sealed");
    case Outcome::NotHeld:
        return heldAnswer(416, "range_not_held", file.held);
    case Outcome::BeyondSize:
        return heldAnswer(413, "beyond_file_size", file.held);
    case Outcome::DiskError:
        return HttpResponse::error(500, "disk_error");
    }
    // Reached only for a value outside the enumerators.
    return HttpResponse::error(500, "disk_error");
}

HttpResponse RelayApi::download(const HttpRequest& request)
{
    std::string token;
    std::size_t index = 0;
    RelayStore::FileState file;
    // A bad path leaves file default-constructed, so it gets the same 404 as an unknown file.
    if (parsePath(request.path, token, index))
        file = m_store.state(token, index);
    if (!file.known)
        return HttpResponse::error(404, "no_such_transfer");

    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool hasLast = false;
    // A malformed Range header counts as none and gets the whole held file with 200.
    bool ranged =
        request.hasHeader("range") && parseRange(request.header("range"), first, hasLast, last);
    const std::string total = std::to_string(file.size);
    // Still being uploaded and not yet full: the answer follows the upload, unless the range
    // starts at or past the size, which is judged below. The end passed on is one past the last
    // byte.
    if (file.uploading && file.held < file.size && (!ranged || first < file.size))
        return follow(token, index, file, ranged, first, hasLast ? last + 1 : file.size);
    HttpResponse answer;
    if (!ranged) {
        answer.status = 200;
    } else if (first == file.size && file.held == file.size) {
        // Nothing left to send of a whole file: the client only needs a 2xx.
        answer.status = 206;
        answer.headers.emplace_back("Content-Range", "bytes */" + total);
        return answer;
    } else if (first >= file.held) {
        answer = heldAnswer(416, "range_not_held", file.held);
        answer.headers.emplace_back("Content-Range", "bytes */" + total);
        return answer;
    } else {
        answer.status = 206;
    }
    std::uint64_t end = file.held; // one past the last byte sent
    // A closed range is cut to held: first 100, last 199, held 150 and size 1000 give end 150 and
    // "bytes 100-149/1000".
    if (ranged && hasLast && last < end - 1)
        end = last + 1;
    if (ranged)
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                         std::to_string(end - 1) + "/" + total);
    answer.contentType = "application/octet-stream";
    // An unranged GET of a file with nothing held sends no body.
    if (end > first) {
        // A new descriptor is handed to FileBody together with the span to send.
        int fd = m_store.openForReading(token, index);
        if (fd < 0)
            return HttpResponse::error(404, "no_such_transfer");
        answer.file = std::make_shared<FileBody>(fd, first, end - first);
    }
    return answer;
}

HttpResponse RelayApi::follow(const std::string& token, std::size_t index,
                              const RelayStore::FileState& file, bool ranged, std::uint64_t first,
                              std::uint64_t end)
{
    // The bytes are still arriving: the answer promises the file's whole
    // span and sends each piece once the store holds it, the way a relay
    // passes on what it has.
    end = std::min(end, file.size);
    // Opened now, while the file is known, and owned by the RelayStream from then on.
    const int fd = m_store.openForReading(token, index);
    if (fd < 0)
        return HttpResponse::error(404, "no_such_transfer");
    HttpResponse answer;
    answer.status = ranged ? 206 : 200;
    if (ranged)
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                         std::to_string(end - 1) + "/" +
                                                         std::to_string(file.size));
    answer.contentType = "application/octet-stream";
    // The promised length is end - first even though fewer bytes are held; the stream waits for
    // each piece and breaks off if the bytes stall.
    answer.stream = std::make_shared<RelayStream>(
        m_store, token, index, file.generation, fd, first, end,
        std::chrono::milliseconds(std::max<std::int64_t>(1, StreamStallMs / State::timeDivisor())));
    return answer;
}

} // namespace ParceloraService
