#pragma once

#include <cstddef>
#include <string>

namespace ShellCompat {

// The one place where UTF-8 and UTF-16 meet. Bytes that are not UTF-8 become
// U+FFFD, so a broken sequence never turns into other characters.
std::u16string toUtf16(const std::string& utf8);
std::string toUtf8(const std::u16string& utf16);

// The number of UTF-16 units the UTF-8 text takes.
std::size_t utf16Length(const std::string& utf8);

} // namespace ShellCompat
