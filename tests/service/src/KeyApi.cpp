/*
 * Serves the three key routes on top of TransferStore. Create and update both run the body through
 * readKeyRequest, hand the mode, the file list and a trimmed copy of the request to the store, and
 * answer with keyAnswer. Search reads a stored key and adds the owner and the file totals. Every
 * URL in an answer is built from the request's Host header, so links lead back to whichever
 * address the caller used. A key the store lacks is offered to the optional search fallback before
 * it becomes a 404.
 */
#include "KeyApi.h"

#include "Router.h"
#include "TransferPaths.h"
#include "TransferStore.h"

namespace ParceloraService {

namespace {

// The scheme, host and port the caller reached the double at, so the URLs it
// hands out lead back to it.
std::string origin(const ApiRequest& req)
{
    std::string host = req.http.header("host");
    return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

// Reads "mode" and "file" of a key request; false with an error answer.
bool readKeyRequest(const Json::Value& body, std::string& mode,
                    std::vector<TransferStore::File>& files, HttpResponse& refusal)
{
    // Defaults apply when the body is not an object or leaves a member out: mode "direct" and an
    // empty file list.
    mode = "direct";
    if (body.isObject() && body.isMember("mode")) {
        const Json::Value& m = body["mode"];
        // Comparing the Json::Value with text also rejects a non-string mode, such as 1 or null,
        // since it equals none of the three.
        if (m != "direct" && m != "upload" && m != "hybrid") {
            refusal = HttpResponse::error(400, "bad_mode",
                                          "\"mode\" must be \"direct\", \"upload\" or \"hybrid\"");
            return false;
        }
        mode = m.asString();
    }
    files.clear();
    if (!body.isObject() || !body.isMember("file"))
        return true;
    const Json::Value& list = body["file"];
    if (!list.isArray()) {
        refusal = HttpResponse::error(400, "bad_files", "\"file\" must be an array");
        return false;
    }
    for (const Json::Value& entry : list) {
        const Json::Value& size = entry.isObject() ? entry["size"] : Json::Value();
        const Json::Value& name = entry.isObject() ? entry["name"] : Json::Value();
        // A missing or null size counts as 0 and a missing name as empty. A negative, fractional
        // or string size, or a non-string name, refuses the whole request rather than skipping the
        // entry.
        if (!entry.isObject() || !(size.isNull() || size.isUInt64()) ||
            !(name.isNull() || name.isString())) {
            refusal = HttpResponse::error(
                400, "bad_files", "each file is an object with a string \"name\" and a \"size\"");
            return false;
        }
        files.push_back(TransferStore::File{name.isString() ? name.asString() : std::string(),
                                            size.isNull() ? 0 : size.asUInt64()});
    }
    return true;
}

// Makes the request as the store records it: a copy of an object body without its "task_time"
// member. Any other body is recorded as an empty object.
Json::Value recordedRequest(const Json::Value& body)
{
    Json::Value out = body.isObject() ? body : Json::Value(Json::objectValue);
    out.removeMember("task_time");
    return out;
}

// Times go out in whole seconds, truncated, so a createdMs of 5999 becomes 5. The link and
// thumbnail URLs hang off the caller's origin.
Json::Value keyAnswer(const TransferStore::KeyView& key, const std::string& origin)
{
    Json::Value out(Json::objectValue);
    out["key"] = key.number;
    out["server"] = origin + TransferPaths::Base;
    out["mode"] = key.mode;
    out["link"] = origin + "/link/" + key.number;
    out["created_time"] = Json::Int64(key.createdMs / 1000);
    out["expires_time"] = Json::Int64(key.expiresMs / 1000);
    out["region"] = "local";
    out["thumbnail_url"] = origin + TransferPaths::Thumbnail + key.thumbnailToken;
    return out;
}

HttpResponse noSuchKey()
{
    return HttpResponse::error(404, "no_such_key");
}

} // namespace

void KeyApi::addRoutes(Router& router)
{
    router.add("POST", "/api/v1/key/create", Access::Bearer, [this](const ApiRequest& req) {
        std::string mode;
        std::vector<TransferStore::File> files;
        HttpResponse refusal;
        if (!readKeyRequest(req.body, mode, files, refusal))
            return refusal;
        TransferStore::KeyView key;
        // Any result other than Ok is answered as 503 "no_free_key", whatever the store's reason.
        if (m_transfers.createKey(req.caller.deviceId, mode, std::move(files),
                                  recordedRequest(req.body), key) != TransferStore::KeyResult::Ok)
            return HttpResponse::error(503, "no_free_key");
        return HttpResponse::json(200, keyAnswer(key, origin(req)));
    });

    router.add("POST", "/api/v1/key/update/{key}", Access::Bearer, [this](const ApiRequest& req) {
        std::string mode;
        std::vector<TransferStore::File> files;
        HttpResponse refusal;
        if (!readKeyRequest(req.body, mode, files, refusal))
            return refusal;
        TransferStore::KeyView key;
        // Only NotOwner gets an answer of its own; every other failure, including an unknown key,
        // reads as 404.
        switch (m_transfers.updateKey(req.params.at("key"), req.caller.deviceId, mode,
                                      std::move(files), recordedRequest(req.body), key)) {
        case TransferStore::KeyResult::Ok:
            return HttpResponse::json(200, keyAnswer(key, origin(req)));
        case TransferStore::KeyResult::NotOwner:
            return HttpResponse::error(403, "not_key_owner");
        default:
            return noSuchKey();
        }
    });

    router.add("POST", "/api/v1/key/search/{key}", Access::Bearer, [this](const ApiRequest& req) {
        auto key = m_transfers.findKey(req.params.at("key"));
        if (!key) {
            if (m_searchFallback) {
                if (auto answer = m_searchFallback(req))
                    return *answer;
            }
            return noSuchKey();
        }
        Json::Value out = keyAnswer(*key, origin(req));
        out["device_id"] = key->deviceId;
        out["is_link_sharing"] = false;
        out["file_number"] = Json::UInt64(key->files.size());
        // Sums the file sizes: files of 10 and 32 bytes give "file_size" 42 beside "file_number"
        // 2.
        std::uint64_t total = 0;
        for (const auto& f : key->files)
            total += f.size;
        out["file_size"] = Json::UInt64(total);
        return HttpResponse::json(200, out);
    });
}

} // namespace ParceloraService
