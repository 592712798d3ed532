#include "velkaro/transfer/FilePath.h"

#include "velkaro/runtime/TextCodec.h"

#include <algorithm>
#include <cstdint>

namespace Velkaro {

namespace {

// Whether UTF-8 holds the text as it is: no surrogate and nothing past the
// last code point, which the conversion would skip.
bool convertsWhole(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) {
        const auto code = static_cast<std::uint32_t>(c);
        return code < 0xD800 || (code > 0xDFFF && code < 0x110000);
    });
}

} // namespace

std::wstring FilePath::join(const std::wstring& folder, const std::wstring& below)
{
    if (folder.empty())
        return below;
    std::wstring whole;
    whole.reserve(folder.size() + 1 + below.size());
    whole += folder;
    if (whole.back() != L'/')
        whole += L'/';
    whole += below;
    return whole;
}

FilePath& FilePath::operator=(std::wstring whole)
{
    m_folder.reset();
    m_below = std::string();
    m_whole = std::move(whole);
    return *this;
}

void FilePath::assign(std::shared_ptr<const std::wstring> folder, const std::wstring& below)
{
    if (!folder || !convertsWhole(below)) {
        *this = folder ? join(*folder, below) : below;
        return;
    }
    m_folder = std::move(folder);
    m_below = toUtf8(below);
    m_whole = std::wstring();
}

bool FilePath::empty() const
{
    return m_folder ? m_folder->empty() && m_below.empty() : m_whole.empty();
}

void FilePath::clear()
{
    *this = std::wstring();
}

std::wstring FilePath::str() const
{
    return m_folder ? join(*m_folder, fromUtf8(m_below)) : m_whole;
}

} // namespace Velkaro
