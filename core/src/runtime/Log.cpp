/*
 * Routes log lines and analytics events to callbacks installed by the host. Until a hook is
 * installed, or after an empty one is installed, the matching calls do nothing. Narrow and wide
 * log text have separate hooks, and every line is sent with level 0.
 */
#include "velkaro/runtime/Log.h"

namespace Velkaro {

namespace {
LogHook g_logHook;
LogHookW g_logHookW;
EventHook g_eventHook;
EventParamsHook g_eventParamsHook;
} // namespace

void installLogHooks(LogHook hook, LogHookW hookW)
{
    g_logHook = std::move(hook);
    g_logHookW = std::move(hookW);
}

void installEventHook(EventHook hook)
{
    g_eventHook = std::move(hook);
}

void installEventParamsHook(EventParamsHook hook)
{
    g_eventParamsHook = std::move(hook);
}

// Only the narrow hook is checked; the wide hook is not considered.
bool logEnabled()
{
    return static_cast<bool>(g_logHook);
}

void logText(const char* text)
{
    if (g_logHook && text)
        g_logHook(0, text);
}

void logTextW(const wchar_t* text)
{
    if (g_logHookW && text)
        g_logHookW(0, text);
}

void logString(const std::string& text)
{
    logText(text.c_str());
}

void logStringW(const std::wstring& text)
{
    logTextW(text.c_str());
}

void logFormat(const boost::format& fmt)
{
    if (!g_logHook)
        return;
    // Formatting errors from fmt.str() are swallowed, so the line is simply lost.
    try {
        logString(fmt.str());
    } catch (const boost::io::format_error&) {
        // A malformed line must never take a task down.
    }
}

void logFormatW(const boost::wformat& fmt)
{
    if (!g_logHookW)
        return;
    try {
        logStringW(fmt.str());
    } catch (const boost::io::format_error&) {
    }
}

// Null strings are handed to the hook as they are.
void sendEvent(const char* category, const char* action, const char* label, int value)
{
    if (g_eventHook)
        g_eventHook(category, action, label, value);
}

void sendEventNoValue(const char* category, const char* action, const char* label)
{
    sendEvent(category, action, label, 0);
}

void sendEventParams(const char* name, const std::map<std::string, std::string>& params)
{
    if (g_eventParamsHook)
        g_eventParamsHook(name, params);
}

} // namespace Velkaro
