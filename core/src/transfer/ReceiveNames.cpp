#include "velkaro/transfer/ReceiveNames.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/TextCodec.h"

#include <boost/format.hpp>

#include <cwchar>

namespace Velkaro {

namespace {

// The longest file name the file system takes, in bytes.
constexpr std::size_t MaxNameBytes = 255;

std::size_t byteLength(const std::wstring& text)
{
    return toUtf8(text).size();
}

// Shortens one part of a name to the file system's limit, keeping a short
// extension.
std::wstring fitPart(std::wstring part)
{
    // No character takes more than four bytes.
    if (part.size() <= MaxNameBytes / 4 || byteLength(part) <= MaxNameBytes)
        return part;
    std::wstring stem;
    std::wstring extension;
    ReceiveNames::splitLeaf(part, stem, extension);
    if (byteLength(extension) > MaxNameBytes / 2) {
        stem = part;
        extension.clear();
    }
    while (!stem.empty() && byteLength(stem) + byteLength(extension) > MaxNameBytes)
        stem.pop_back();
    return stem + extension;
}

} // namespace

void ReceiveNames::splitName(const std::wstring& name, std::wstring& folderPart, std::wstring& leaf)
{
    const std::size_t slash = name.rfind(L'/');
    folderPart = slash == std::wstring::npos ? L"" : name.substr(0, slash + 1);
    leaf = slash == std::wstring::npos ? name : name.substr(slash + 1);
}

void ReceiveNames::splitLeaf(const std::wstring& leaf, std::wstring& stem, std::wstring& extension)
{
    const std::size_t dot = leaf.rfind(L'.');
    // A leading dot (".empty") starts no extension.
    if (dot == std::wstring::npos || dot == 0) {
        stem = leaf;
        extension.clear();
    } else {
        stem = leaf.substr(0, dot);
        extension = leaf.substr(dot);
    }
}

// "stem(n).ext", shortened to the file system's limit: the stem gives way
// first, then the extension, so that a numbered name always fits, whatever
// the two hold.
std::wstring ReceiveNames::numberedName(std::wstring stem, int n, std::wstring extension)
{
    while (true) {
        std::wstring numbered = (boost::wformat(L"%1%(%2%)%3%") % stem % n % extension).str();
        if (byteLength(numbered) <= MaxNameBytes)
            return numbered;
        if (!stem.empty())
            stem.pop_back();
        else
            extension.pop_back();
    }
}

// How the temporary file of a file named name (below the folder, UTF-8) is
// named: the name and the suffix while that fits the file system, else a
// hash.
TransferTask::FileState::Temporary ReceiveNames::temporaryKind(const std::string& text)
{
    // Only the leaf of the path counts: the folder part has its own limit.
    const std::size_t slash = text.rfind('/');
    const std::size_t leafBytes =
        slash == std::string::npos ? text.size() : text.size() - slash - 1;
    return leafBytes + std::wcslen(TemporarySuffix) < 256
               ? TransferTask::FileState::Temporary::Suffixed
               : TransferTask::FileState::Temporary::Hashed;
}

std::wstring ReceiveNames::temporaryPath(const std::wstring& path,
                                         TransferTask::FileState::Temporary kind)
{
    switch (kind) {
    case TransferTask::FileState::Temporary::Suffixed:
        return path + TemporarySuffix;
    case TransferTask::FileState::Temporary::Hashed: {
        // A name too long to take the suffix: the hash of the path stands
        // in for it, in the same folder.
        std::wstring leaf;
        std::wstring folderPart;
        splitName(path, folderPart, leaf);
        return folderPart + fromUtf8(md5HexW(path)) + TemporarySuffix;
    }
    case TransferTask::FileState::Temporary::None:
        break;
    }
    return {};
}

std::wstring ReceiveNames::safeRelativeName(const std::wstring& name)
{
    std::wstring result;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find(L'/', start);
        if (end == std::wstring::npos)
            end = name.size();
        std::wstring part = name.substr(start, end - start);
        start = end + 1;
        for (wchar_t& c : part) {
            // A backslash separates folders elsewhere; a control character
            // (NUL above all) would cut or garble the name.
            if (c == L'\\' || (c < 0x20 && c != L'\t') || c == 0x7f)
                c = L'_';
        }
        if (part.empty() || part == L"." || part == L"..")
            continue;
        if (!result.empty())
            result += L'/';
        result += fitPart(part);
    }
    return result.empty() ? std::wstring(L"unnamed") : result;
}

std::wstring ReceiveNames::uniqueFileName(const std::wstring& name,
                                          const std::function<bool(const std::wstring&)>& taken)
{
    std::wstring copy = name;
    for (wchar_t& c : copy) {
        switch (c) {
        case L'\\':
        case L':':
        case L'*':
        case L'?':
        case L'"':
        case L'<':
        case L'>':
        case L'|':
            c = L'_';
            break;
        case L'\t':
            c = L' ';
            break;
        default:
            break;
        }
    }
    if (!taken(copy))
        return copy;

    std::wstring folderPart;
    std::wstring leaf;
    splitName(copy, folderPart, leaf);
    std::wstring stem;
    std::wstring extension;
    splitLeaf(leaf, stem, extension);
    for (int n = 1; n <= 99; ++n) {
        // The file system's limit is per name: the folder part has its own.
        const std::wstring candidate = folderPart + numberedName(stem, n, extension);
        if (!taken(candidate))
            return candidate;
    }
    // Every numbered name is taken: none is used, lest the file replace
    // what is there.
    return {};
}

} // namespace Velkaro
