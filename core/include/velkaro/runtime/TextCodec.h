#pragma once

#include <string>

namespace Velkaro {

// The one place where wide text and UTF-8 meet. wchar_t holds UTF-32 here;
// invalid sequences are skipped in both directions, never truncated.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

} // namespace Velkaro
