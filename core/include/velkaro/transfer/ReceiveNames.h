#pragma once

#include "velkaro/transfer/TransferTask.h"

#include <functional>
#include <string>

namespace Velkaro {

// How a download names the files it writes below its folder, from the names
// alone: a sender's name made fit for use, the numbered names that a
// conflict takes, and the names of temporary files. Names are relative and
// "/" separated.
class ReceiveNames
{
public:
    static constexpr const wchar_t* TemporarySuffix = L".parcelora";

    // A name from the transfer server made fit for use below a folder: "/"
    // separated parts with empty, "." and ".." parts left out, backslashes
    // and control characters replaced by "_", each part at most 255 bytes
    // long. Never absolute, never empty.
    static std::wstring safeRelativeName(const std::wstring& name);
    // A free name: characters that other systems refuse replaced, then
    // numbered "stem(N).ext" while taken says the name is in use; empty when
    // all 99 numbered names are taken.
    static std::wstring uniqueFileName(const std::wstring& name,
                                       const std::function<bool(const std::wstring&)>& taken);
    // "stem(n).ext", shortened to the file system's limit.
    static std::wstring numberedName(std::wstring stem, int n, std::wstring extension);
    // Splits "a/b/c.txt" into "a/" and "c.txt".
    static void splitName(const std::wstring& name, std::wstring& folderPart, std::wstring& leaf);
    // Splits "c.txt" into "c" and ".txt".
    static void splitLeaf(const std::wstring& leaf, std::wstring& stem, std::wstring& extension);
    // How the temporary file of a file named name (UTF-8) is named.
    static TransferTask::FileState::Temporary temporaryKind(const std::string& name);
    // The temporary file of the file at path, named as kind says.
    static std::wstring temporaryPath(const std::wstring& path,
                                      TransferTask::FileState::Temporary kind);
};

} // namespace Velkaro
