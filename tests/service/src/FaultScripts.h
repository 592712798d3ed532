#pragma once

#include "HttpResponse.h"

#include <json/value.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ParceloraService {

// Answers that tests queue for a path, served before the path's own handler:
// statuses, bodies, delays, dropped connections.
class FaultScripts
{
public:
    struct Step
    {
        HttpResponse response;
        int delayMs = 0;
        // Run the normal handler instead of answering from the script.
        bool pass = false;
    };

    // Installs a script from its JSON description (see README.md); replaces an
    // earlier script for the same path and method. False, with a reason, when
    // the description is invalid; nothing is changed then.
    bool install(const Json::Value& entry, std::string& error);
    // The next step for this request, consumed unless it is a repeating last one.
    std::optional<Step> take(const std::string& method, const std::string& path);
    void clear();

private:
    struct Script
    {
        std::deque<Step> steps;
        bool repeatLast = false;
    };
    // (path, method); an empty method matches every method.
    using Key = std::pair<std::string, std::string>;

    static bool parseStep(const Json::Value& entry, Step& step, std::string& error);
    std::optional<Step> takeFrom(const Key& key);

    std::mutex m_mutex;
    std::map<Key, Script> m_scripts;
};

} // namespace ParceloraService
