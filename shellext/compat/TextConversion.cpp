/*
 * Converts between UTF-8 and UTF-16 using the Boost.Locale code-point traits, replacing
 * undecodable input with U+FFFD.
 */
#include "compat/TextConversion.h"

#include <boost/locale/encoding_utf.hpp>
#include <boost/locale/utf.hpp>

#include <iterator>

namespace ShellCompat {

namespace utf = boost::locale::utf;

std::u16string toUtf16(const std::string& utf8)
{
    std::u16string result;
    // Each byte yields at most one UTF-16 unit, so this reserve suffices.
    result.reserve(utf8.size());
    const char* cursor = utf8.data();
    const char* end = cursor + utf8.size();
    while (cursor < end) {
        const char* start = cursor;
        utf::code_point cp = utf::utf_traits<char>::decode(cursor, end);
        if (cp == utf::illegal || cp == utf::incomplete) {
            result.push_back(u'\uFFFD');
            // Advancing one byte per bad byte gives one U+FFFD for each, e.g. the bytes C3 28
            // become U+FFFD and then '('.
            cursor = start + 1;
            continue;
        }
        utf::utf_traits<char16_t>::encode(cp, std::back_inserter(result));
    }
    return result;
}

std::string toUtf8(const std::u16string& utf16)
{
    return boost::locale::conv::utf_to_utf<char>(utf16);
}

std::size_t utf16Length(const std::string& utf8)
{
    return toUtf16(utf8).size();
}

} // namespace ShellCompat
