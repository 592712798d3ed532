#pragma once

#include "BodySink.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "RelayStore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ParceloraService {

// The relay store's file URLs: senders PUT bytes with "Content-Range", and
// receivers GET them with "Range". No credentials, as the client's transports
// send none; the random token in the path is the permission. Bodies are
// streamed to and from the disk, never held in memory.
class RelayApi
{
public:
    explicit RelayApi(RelayStore& store) : m_store(store) {}

    static bool owns(const std::string& path);
    // Where the body of a PUT to a relayed file goes; null for other requests.
    std::shared_ptr<BodySink> openUpload(const HttpRequest& head);
    HttpResponse handle(const HttpRequest& request);

private:
    static bool parsePath(const std::string& path, std::string& token, std::size_t& index);
    HttpResponse finishUpload(const HttpRequest& request);
    HttpResponse download(const HttpRequest& request);
    // The answer to a GET of a file whose upload is under way: bytes first
    // up to end (one past the last), sent as they arrive.
    HttpResponse follow(const std::string& token, std::size_t index,
                        const RelayStore::FileState& file, bool ranged, std::uint64_t first,
                        std::uint64_t end);

    RelayStore& m_store;
};

} // namespace ParceloraService
