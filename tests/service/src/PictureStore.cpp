/*
 * Hands out random picture addresses and serves the bytes stored at them. issue creates an empty
 * record under a fresh path. A later PUT to that path fills the record and makes it the device's
 * latest; GET returns it only after such a PUT. toJson reports the latest stored path and size for
 * each device.
 */
#include "PictureStore.h"

namespace ParceloraService {

namespace {

// "image/jpeg; charset=..." counts as "image/jpeg".
bool isJpeg(const std::string& contentType)
{
    // find gives npos when there is no ';', and substr then keeps the whole string. The comparison
    // is exact, so "image/JPEG" or "image/jpeg ;x" fail.
    const std::string type = contentType.substr(0, contentType.find(';'));
    return type == "image/jpeg";
}

} // namespace

std::string PictureStore::issue(const std::string& deviceId)
{
    static const char hex[] = "0123456789abcdef";
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string path;
    do {
        std::string ticket;
        // Two 64-bit draws, each written as 16 hex digits with the low nibble first, make a
        // 32-character ticket.
        for (int i = 0; i < 2; ++i) {
            std::uint64_t v = m_random();
            for (int d = 0; d < 16; ++d, v >>= 4)
                ticket.push_back(hex[v & 0xF]);
        }
        path = std::string(Prefix) + ticket + ".jpg";
    } while (m_pictures.count(path) != 0);
    m_pictures[path].deviceId = deviceId;
    return path;
}

HttpResponse PictureStore::handle(const HttpRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pictures.find(request.path);
    if (request.method == "PUT") {
        // Checks run in this order: an unknown path gives 404, then a wrong type gives 415, then
        // an empty body gives 400.
        if (it == m_pictures.end())
            return HttpResponse::error(404, "unknown_picture");
        if (!isJpeg(request.header("content-type")))
            return HttpResponse::error(415, "not_jpeg");
        if (request.body().empty())
            return HttpResponse::error(400, "empty_picture");
        // A second PUT to the same path replaces the bytes.
        it->second.bytes = request.body();
        it->second.stored = true;
        // Set on each PUT, so a device's older path stays fetchable but drops out of toJson.
        m_latest[it->second.deviceId] = request.path;
        HttpResponse ok;
        ok.status = 200;
        return ok;
    }
    if (request.method == "GET") {
        if (it == m_pictures.end() || !it->second.stored)
            return HttpResponse::error(404, "unknown_picture");
        HttpResponse picture;
        picture.status = 200;
        picture.body = it->second.bytes;
        picture.contentType = "image/jpeg";
        return picture;
    }
    return HttpResponse::error(405, "method_not_allowed");
}

Json::Value PictureStore::toJson() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value out(Json::objectValue);
    for (const auto& [deviceId, path] : m_latest) {
        Json::Value item(Json::objectValue);
        item["path"] = path;
        // at() finds each path, because a PUT filled m_pictures first and both maps are emptied
        // together in clear.
        item["size"] = Json::UInt64(m_pictures.at(path).bytes.size());
        out[deviceId] = item;
    }
    return out;
}

void PictureStore::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pictures.clear();
    m_latest.clear();
}

} // namespace ParceloraService
