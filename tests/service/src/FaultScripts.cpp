/*
 * Keeps per-route queues of scripted answers and the holds that park requests until a test
 * releases them. install() checks the whole script before taking the lock, then replaces or
 * removes the queue for its (path, method) key. take() pops the next step, trying the exact method
 * before the key without one. Holds use their own mutex and condition variable: each path has a
 * release counter, and a held request waits until that counter moves past the value it saw or
 * shutdown sets the stopping flag. clear() drops the scripts and moves the counter of every held
 * path, freeing those requests.
 */
#include "FaultScripts.h"

#include "JsonText.h"

#include <cctype>

namespace ParceloraService {

namespace {

// Long enough for any hold a test needs; short enough that a typo is caught.
constexpr int MaxDelayMs = 10 * 60 * 1000;

bool optionalBool(const Json::Value& entry, const char* name, bool& out, std::string& error)
{
    // An absent member leaves out untouched, so the caller's default stands.
    if (!entry.isMember(name))
        return true;
    if (!entry[name].isBool()) {
        error = std::string("\"") + name + "\" must be a boolean";
        return false;
    }
    out = entry[name].asBool();
    return true;
}

// A header name is an HTTP token; a value holds no line breaks or NULs, so a
// script can never split the answer.
bool validHeader(const std::string& name, const std::string& value)
{
    static const std::string tokenExtras = "!#$%&'*+-.^_`|~";
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        // "X-Test_1" passes; "X Test" or "a:b" fails on the space or the colon.
        if (!std::isalnum(c) && tokenExtras.find(static_cast<char>(c)) == std::string::npos)
            return false;
    }
    // The explicit length of 3 keeps the NUL in the set, which the literal alone would end before.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

} // namespace

bool FaultScripts::parseStep(const Json::Value& entry, Step& step, std::string& error)
{
    if (!entry.isObject()) {
        error = "each response must be an object";
        return false;
    }
    HttpResponse& r = step.response;
    // 200 unless the step names a status from 100 to 599.
    r.status = 200;
    if (entry.isMember("status")) {
        const Json::Value& s = entry["status"];
        if (!s.isInt() || s.asInt() < 100 || s.asInt() > 599) {
            error = "\"status\" must be an integer from 100 to 599";
            return false;
        }
        r.status = s.asInt();
    }
    if (entry.isMember("body") && entry.isMember("raw_body")) {
        error = "\"body\" and \"raw_body\" exclude each other";
        return false;
    }
    if (entry.isMember("body")) {
        // A JSON body is written compactly and typed as JSON; a step with neither body keeps the
        // response's default body and type.
        r.body = JsonText::compact(entry["body"]);
        r.contentType = "application/json";
    } else if (entry.isMember("raw_body")) {
        if (!entry["raw_body"].isString()) {
            error = "\"raw_body\" must be a string";
            return false;
        }
        r.body = entry["raw_body"].asString();
        r.contentType = "text/plain; charset=utf-8";
    }
    if (entry.isMember("headers")) {
        const Json::Value& h = entry["headers"];
        if (!h.isObject()) {
            error = "\"headers\" must be an object";
            return false;
        }
        for (const auto& name : h.getMemberNames()) {
            if (!h[name].isString() || !validHeader(name, h[name].asString())) {
                error = "headers must be names mapped to single-line strings";
                return false;
            }
            // getMemberNames gives the names sorted, so the headers go out in name order.
            r.headers.emplace_back(name, h[name].asString());
        }
    }
    if (entry.isMember("delay_ms")) {
        const Json::Value& d = entry["delay_ms"];
        if (!d.isInt() || d.asInt() < 0 || d.asInt() > MaxDelayMs) {
            error = "\"delay_ms\" must be an integer from 0 to " + std::to_string(MaxDelayMs);
            return false;
        }
        // The largest accepted delay is 600000, ten minutes.
        step.delayMs = d.asInt();
    }
    // "drop" goes on the response itself, "pass" and "hold" on the step.
    if (!optionalBool(entry, "drop", r.drop, error) ||
        !optionalBool(entry, "pass", step.pass, error) ||
        !optionalBool(entry, "hold", step.hold, error))
        return false;
    return true;
}

bool FaultScripts::install(const Json::Value& entry, std::string& error)
{
    if (!entry.isObject()) {
        error = "the script must be an object";
        return false;
    }
    const Json::Value& path = entry["path"];
    // The path must start with "/": "" or "api/x" is rejected.
    if (!path.isString() || path.asString().empty() || path.asString()[0] != '/') {
        error = "\"path\" must be a string starting with \"/\"";
        return false;
    }
    std::string method;
    if (entry.isMember("method")) {
        if (!entry["method"].isString()) {
            error = "\"method\" must be a string";
            return false;
        }
        // Without a method the key keeps "", which take() tries for every method.
        method = entry["method"].asString();
    }
    const Json::Value& responses = entry["responses"];
    if (!responses.isArray()) {
        error = "\"responses\" must be an array";
        return false;
    }
    Script script;
    // Every check, this one and each step's, returns before the lock is taken, so an invalid
    // script changes nothing.
    if (!optionalBool(entry, "repeat_last", script.repeatLast, error))
        return false;
    for (const auto& item : responses) {
        Step step;
        if (!parseStep(item, step, error))
            return false;
        script.steps.push_back(std::move(step));
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    Key key(path.asString(), method);
    // An empty responses array removes any script on the key, which cancels it.
    if (script.steps.empty())
        m_scripts.erase(key);
    else
        m_scripts[key] = std::move(script);
    return true;
}

std::optional<FaultScripts::Step> FaultScripts::takeFrom(const Key& key)
{
    auto it = m_scripts.find(key);
    if (it == m_scripts.end())
        return std::nullopt;
    Script& script = it->second;
    // A copy, so the caller keeps the step after the lock is released.
    Step step = script.steps.front();
    // The last step of a repeat_last script is kept: steps A, B with repeat_last answer A, B, B, B
    // and so on.
    if (script.steps.size() > 1 || !script.repeatLast)
        script.steps.pop_front();
    // Only a script without repeat_last empties; erasing it lets later requests fall to the
    // methodless script or the real handler.
    if (script.steps.empty())
        m_scripts.erase(it);
    return step;
}

std::optional<FaultScripts::Step> FaultScripts::take(const std::string& method,
                                                     const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A method-specific script wins over a methodless one for the same path.
    if (auto step = takeFrom(Key(path, method)))
        return step;
    return takeFrom(Key(path, std::string()));
}

void FaultScripts::clear()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scripts.clear();
    }
    std::lock_guard<std::mutex> lock(m_holdMutex);
    // Moving each held path's counter wakes exactly the requests waiting now; a hold that starts
    // later takes the new value as its baseline and still waits.
    for (const auto& [path, count] : m_held)
        ++m_releases[path];
    m_released.notify_all();
}

bool FaultScripts::hold(const std::string& path)
{
    std::unique_lock<std::mutex> lock(m_holdMutex);
    // operator[] starts a new path at 0; the wait compares with this snapshot, so a release from
    // before this hold does not count.
    const std::uint64_t seen = m_releases[path];
    ++m_held[path];
    // The predicate absorbs spurious wake-ups; notify_all wakes waiters on every path, and only
    // those whose counter moved or who see stopping leave.
    m_released.wait(lock, [&] { return m_stopping || m_releases[path] != seen; });
    if (--m_held[path] == 0)
        m_held.erase(path);
    // False tells the caller the double is stopping, not that the path was released.
    return !m_stopping;
}

int FaultScripts::release(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    // The counter moves even with nothing held; it cannot free a later hold, which takes its
    // baseline when it starts.
    ++m_releases[path];
    m_released.notify_all();
    auto it = m_held.find(path);
    // Read under the lock right after the notify, so the woken requests have not yet lowered
    // m_held.
    return it == m_held.end() ? 0 : it->second;
}

void FaultScripts::shutdown()
{
    std::lock_guard<std::mutex> lock(m_holdMutex);
    // Never reset here, so every later hold returns false at once.
    m_stopping = true;
    m_released.notify_all();
}

} // namespace ParceloraService
