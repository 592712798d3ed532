/*
 * Serves the thumbnail of a transfer as raw bytes, taking the picture by PUT and returning it by
 * GET. The token after the thumbnail prefix selects the transfer in the store.
 */
#include "ThumbnailApi.h"

#include "TransferPaths.h"
#include "TransferStore.h"

#include <cstring>

namespace ParceloraService {

bool ThumbnailApi::owns(const std::string& path)
{
    return path.compare(0, std::strlen(TransferPaths::Thumbnail), TransferPaths::Thumbnail) == 0;
}

HttpResponse ThumbnailApi::handle(const HttpRequest& request)
{
    // The token is everything after the prefix, which may be empty, and the store decides whether
    // it is known.
    std::string token = request.path.substr(std::strlen(TransferPaths::Thumbnail));
    if (request.method == "PUT") {
        // A token that the store does not accept gets 404, and the bytes are dropped.
        if (!m_transfers.putThumbnail(token, request.body()))
            return HttpResponse::error(404, "not_found");
        return HttpResponse::json(200, Json::Value(Json::objectValue));
    }
    if (request.method == "GET") {
        auto bytes = m_transfers.thumbnail(token);
        if (!bytes)
            return HttpResponse::error(404, "not_found");
        HttpResponse answer;
        answer.status = 200;
        answer.body = std::move(*bytes);
        // The type is always reported as JPEG, whatever bytes were stored.
        answer.contentType = "image/jpeg";
        return answer;
    }
    return HttpResponse::error(405, "method_not_allowed");
}

} // namespace ParceloraService
