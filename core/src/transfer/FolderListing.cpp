/*
 * Answers existence questions from cached directory listings: the first lookup in a folder reads
 * all its names once, and later lookups and renamed calls use that cache. A folder that cannot be
 * read for any reason other than being absent is left unlisted, and exists then asks lstat per
 * path.
 */
#include "velkaro/transfer/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

namespace Velkaro {

namespace {
struct DirectoryClose
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
} // namespace

FolderListing::Folder& FolderListing::folderOf(const std::string& path, std::string& leaf)
{
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing slash, so "a/b" gives "a/" and "b"; a path with no slash uses
    // ".".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    auto found = m_folders.find(dir);
    if (found != m_folders.end())
        return found->second;
    // The entry is created even when opendir fails, so a failed folder is not opened again.
    Folder& folder = m_folders[dir];
    std::unique_ptr<DIR, DirectoryClose> listing(::opendir(dir.c_str()));
    if (listing) {
        folder.listed = true;
        while (const dirent* entry = ::readdir(listing.get()))
            folder.names.insert(entry->d_name);
    } else if (errno == ENOENT || errno == ENOTDIR) {
        // Nothing can be below a folder that is not there.
        folder.listed = true;
    }
    return folder;
}

bool FolderListing::exists(const std::string& path)
{
    std::string leaf;
    Folder& folder = folderOf(path, leaf);
    if (folder.listed)
        return folder.names.count(leaf) > 0;
    struct stat facts;
    return ::lstat(path.c_str(), &facts) == 0;
}

void FolderListing::renamed(const std::string& from, const std::string& to)
{
    std::string leaf;
    Folder& source = folderOf(from, leaf);
    // Keeps the cache in step with a rename done elsewhere, so exists sees the new name without
    // listing again.
    source.names.erase(leaf);
    Folder& target = folderOf(to, leaf);
    target.names.insert(leaf);
}

} // namespace Velkaro
