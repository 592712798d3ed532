#pragma once

#include "HttpResponse.h"

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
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
        // Keep the request until the test releases its path.
        bool hold = false;
        // Run the normal handler instead of answering from the script.
        bool pass = false;
    };

    // Installs a script from its JSON description (see README.md); replaces an
    // earlier script for the same path and method. False, with a reason, when
    // the description is invalid; nothing is changed then.
    bool install(const Json::Value& entry, std::string& error);
    // The next step for this request, consumed unless it is a repeating last one.
    std::optional<Step> take(const std::string& method, const std::string& path);
    // Also lets every held request go on.
    void clear();

    // Keeps the request of a holding step until release() names its path;
    // false when the double is stopping first.
    bool hold(const std::string& path);
    // Lets the requests held on the path go on; returns how many there were.
    int release(const std::string& path);
    // Ends every hold, now and later, with false.
    void shutdown();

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

    // Held requests wait under their own lock, so scripts can be installed
    // and taken meanwhile.
    std::mutex m_holdMutex;
    std::condition_variable m_released;
    // Per path: how many requests are held, and how often it was released.
    std::map<std::string, int> m_held;
    std::map<std::string, std::uint64_t> m_releases;
    bool m_stopping = false;
};

} // namespace ParceloraService
