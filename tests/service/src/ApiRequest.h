#pragma once

#include "Caller.h"
#include "FileListText.h"
#include "HttpRequest.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ParceloraService {

// A request that found its route: the parsed body (null when there was none),
// the checked caller and the values of the route's "{name}" segments.
struct ApiRequest
{
    const HttpRequest& http;
    Json::Value body;
    Caller caller;
    std::map<std::string, std::string> params;
    // The entries of the route's list member when they were read without a
    // tree (the body then holds that member as an empty array); the handler
    // may take them over.
    std::shared_ptr<std::vector<FileListText::File>> list;
};

} // namespace ParceloraService
