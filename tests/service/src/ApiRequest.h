#pragma once

#include "Caller.h"
#include "HttpRequest.h"

#include <json/value.h>

#include <map>
#include <string>

namespace ParceloraService {

// A request that found its route: the parsed body (null when there was none),
// the checked caller and the values of the route's "{name}" segments.
struct ApiRequest
{
    const HttpRequest& http;
    Json::Value body;
    Caller caller;
    std::map<std::string, std::string> params;
};

} // namespace ParceloraService
