#include "velkaro/runtime/TextCodec.h"

#include <boost/locale/encoding_utf.hpp>

namespace Velkaro {

std::string toUtf8(const std::wstring& text)
{
    return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

std::wstring fromUtf8(const std::string& text)
{
    return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::skip);
}

} // namespace Velkaro
