#pragma once

#include <memory>
#include <string>

namespace Velkaro {

// A file's whole path, kept as a folder that many files share and the part
// below it where it can be, in UTF-8 where that holds it: a long list of files
// in one folder then holds the folder once instead of once per file, and each
// name in a quarter of the room a wide text takes. The whole path is built
// where it is used (a file opened, renamed or shown), and reads as a
// std::wstring there.
class FilePath
{
public:
    FilePath() = default;
    FilePath(const std::wstring& whole) { *this = whole; }

    FilePath& operator=(const std::wstring& whole);
    // The path folder/below (see join).
    void assign(std::shared_ptr<const std::wstring> folder, const std::wstring& below);
    void clear();

    bool empty() const;
    std::wstring str() const;
    // The part below the folder in UTF-8, when the path was assigned as a
    // folder and a part below it; null otherwise.
    const std::string* below() const { return m_below ? &m_text : nullptr; }
    operator std::wstring() const { return str(); }

    // folder/below: "/" added unless the folder ends in one; below alone when
    // the folder is empty.
    static std::wstring join(const std::wstring& folder, const std::wstring& below);

    friend bool operator==(const FilePath& path, const std::wstring& text)
    {
        return path.str() == text;
    }
    friend bool operator==(const std::wstring& text, const FilePath& path) { return path == text; }
    friend bool operator!=(const FilePath& path, const std::wstring& text)
    {
        return !(path == text);
    }
    friend bool operator!=(const std::wstring& text, const FilePath& path)
    {
        return !(path == text);
    }

private:
    // The folder when m_below is set; else the whole path when UTF-8 cannot
    // hold it, or nothing.
    std::shared_ptr<const std::wstring> m_wide;
    // In UTF-8: the part below the folder when m_below is set; else the whole
    // path unless m_wide holds it.
    std::string m_text;
    bool m_below = false;
};

} // namespace Velkaro
