#include "velkaro/runtime/TextCodec.h"

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>

namespace Velkaro {

// Most text (file names by the hundred thousand, paths, URLs) is plain ASCII,
// the same in both forms: it is widened or narrowed as it is, and only other
// text goes through the converter.

std::string toUtf8(const std::wstring& text)
{
    if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; }))
        return std::string(text.begin(), text.end());
    return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

std::wstring fromUtf8(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::wstring(text.begin(), text.end());
    return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::skip);
}

} // namespace Velkaro
