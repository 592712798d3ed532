#pragma once

#include <memory>
#include <string>

namespace Velkaro {

// A file's whole path, kept as a folder that many files share and the part
// below it where it can be: a long list of files in one folder then holds the
// folder once instead of once per file. The whole path is built where it is
// used (a file opened, renamed or shown), and reads as a std::wstring there.
class FilePath
{
public:
    FilePath() = default;
    FilePath(std::wstring whole) : m_whole(std::move(whole)) {}

    FilePath& operator=(std::wstring whole);
    // The path folder/below ("/" added unless the folder ends in one; below
    // alone when the folder is empty).
    void assign(std::shared_ptr<const std::wstring> folder, const std::wstring& below);
    void clear();

    bool empty() const;
    std::wstring str() const;
    operator std::wstring() const { return str(); }

    // folder/below as assign takes them.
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
    // Set: the path is this folder and m_below; not set: m_whole.
    std::shared_ptr<const std::wstring> m_folder;
    // In UTF-8, a quarter of the room a wide text takes for most names.
    std::string m_below;
    std::wstring m_whole;
};

} // namespace Velkaro
