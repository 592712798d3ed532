#pragma once

#include <boost/format.hpp>

#include <functional>
#include <map>
#include <string>

namespace Velkaro {

using LogHook = std::function<void(int level, const char* text)>;
using LogHookW = std::function<void(int level, const wchar_t* text)>;
using EventHook =
    std::function<void(const char* category, const char* action, const char* label, int value)>;
using EventParamsHook =
    std::function<void(const char* name, const std::map<std::string, std::string>& params)>;

// The hooks are installed once by the application before the first task
// starts (BaseTask::setLogHandlers and friends) and only read afterwards.
void installLogHooks(LogHook hook, LogHookW hookW);
void installEventHook(EventHook hook);
void installEventParamsHook(EventParamsHook hook);

// Whether narrow log lines go anywhere: text that costs something to build
// is built only then.
bool logEnabled();

// Every core log line goes through these; texts carry their own "\n".
// Without an installed hook the line is dropped.
void logText(const char* text);
void logTextW(const wchar_t* text);
void logString(const std::string& text);
void logStringW(const std::wstring& text);
void logFormat(const boost::format& fmt);
void logFormatW(const boost::wformat& fmt);

// Analytics hits; dropped without an installed hook.
void sendEvent(const char* category, const char* action, const char* label, int value);
void sendEventNoValue(const char* category, const char* action, const char* label);
void sendEventParams(const char* name, const std::map<std::string, std::string>& params);

} // namespace Velkaro
