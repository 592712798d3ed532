#pragma once

#include "FileBody.h"
#include "StreamBody.h"

#include <json/value.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ParceloraService {

// What the server sends back, or that it sends nothing and closes the
// connection (drop).
struct HttpResponse
{
    int status = 200;
    std::string body;
    // Left out of the answer when empty.
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    bool drop = false;
    // When set, the body is this part of a file, sent from the disk.
    std::shared_ptr<FileBody> file;
    // When set, the body is produced while it is sent.
    std::shared_ptr<StreamBody> stream;
    // When set, the body is this text, shared with whoever keeps it (a long
    // answer that may be asked for again) instead of copied into body.
    std::shared_ptr<const std::string> sharedBody;

    static HttpResponse json(int status, const Json::Value& body);
    static HttpResponse text(int status, std::string body);
    // A body that is JSON text already.
    static HttpResponse jsonText(int status, std::string body);
    static HttpResponse jsonText(int status, std::shared_ptr<const std::string> body);
    // The small JSON error body every refusal carries: {"error": code, "message": ...}.
    static HttpResponse error(int status, const std::string& code,
                              const std::string& message = std::string());
    static HttpResponse dropped();
};

} // namespace ParceloraService
