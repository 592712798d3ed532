#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace Velkaro {

// Which names a few folders hold, each folder read once: deciding the names
// of many received files then costs one listing per folder instead of one
// look per file. It sees changes made through it (rename) and no others;
// a folder it cannot list is looked at name by name.
class FolderListing
{
public:
    // Whether anything (any type, links not followed) is at path (UTF-8).
    bool exists(const std::string& path);
    // Notes a rename made by the caller.
    void renamed(const std::string& from, const std::string& to);

private:
    struct Folder
    {
        bool listed = false;
        std::unordered_set<std::string> names;
    };
    Folder& folderOf(const std::string& path, std::string& leaf);

    std::unordered_map<std::string, Folder> m_folders;
};

} // namespace Velkaro
