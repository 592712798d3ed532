/*
 * Stores a path as UTF-8 when that conversion keeps every character, otherwise as a shared wide
 * string, or as a shared folder plus a UTF-8 tail joined on demand. m_below selects the
 * folder-plus-tail form; otherwise a set m_wide means the wide form. str rebuilds the wide path
 * from whichever form is held.
 */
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
    // A lone surrogate such as 0xD800, or a value of 0x110000 or above, fails.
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
    // A slash is added only when missing, so "a/" and "b" give "a/b".
    if (whole.back() != L'/')
        whole += L'/';
    whole += below;
    return whole;
}

FilePath& FilePath::operator=(const std::wstring& whole)
{
    m_below = false;
    if (convertsWhole(whole)) {
        m_wide.reset();
        m_text = toUtf8(whole);
    } else {
        m_wide = std::make_shared<const std::wstring>(whole);
        m_text = std::string();
    }
    return *this;
}

void FilePath::assign(std::shared_ptr<const std::wstring> folder, const std::wstring& below)
{
    // A null folder or a tail that would not survive UTF-8 falls back to storing the whole path.
    if (!folder || !convertsWhole(below)) {
        *this = folder ? join(*folder, below) : below;
        return;
    }
    m_wide = std::move(folder);
    m_text = toUtf8(below);
    m_below = true;
}

bool FilePath::empty() const
{
    if (m_below)
        return m_wide->empty() && m_text.empty();
    return m_wide ? m_wide->empty() : m_text.empty();
}

void FilePath::clear()
{
    *this = std::wstring();
}

std::wstring FilePath::str() const
{
    if (m_below)
        return join(*m_wide, fromUtf8(m_text));
    return m_wide ? *m_wide : fromUtf8(m_text);
}

} // namespace Velkaro
