#include "velkaro/transfer/ReceiveNaming.h"

#include "velkaro/runtime/Log.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transfer/FolderListing.h"
#include "velkaro/transfer/ReceiveFolder.h"
#include "velkaro/transfer/ReceiveNames.h"
#include "velkaro/transfer/TemporaryRecords.h"
#include "velkaro/transport/WideFile.h"

#include <boost/format.hpp>

#include <cerrno>

namespace Velkaro {

ReceiveNaming::ReceiveNaming(const ReceiveFolder& folder, const TemporaryRecords& records)
    : m_receiveFolder(folder), m_records(records)
{
}

void ReceiveNaming::setFolder(const std::wstring& folder, bool renameOnConflict)
{
    if (!m_folder || *m_folder != folder)
        m_folder = std::make_shared<const std::wstring>(folder);
    m_renameOnConflict = renameOnConflict;
}

std::string ReceiveNaming::relativeName(const std::wstring& path) const
{
    const std::wstring prefix = FilePath::join(*m_folder, L"");
    return toUtf8(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
}

std::string ReceiveNaming::relativeName(const FilePath& path) const
{
    // Paths given out here are the folder and the name below it.
    const std::string* below = path.below();
    return below ? *below : relativeName(path.str());
}

std::string ReceiveNaming::temporaryName(const FileState& file) const
{
    static const std::string suffix = toUtf8(ReceiveNames::TemporarySuffix);
    if (file.temporary == FileState::Temporary::Suffixed) {
        if (const std::string* below = file.path.below())
            return *below + suffix;
    }
    return relativeName(temporaryPath(file));
}

std::wstring ReceiveNaming::temporaryPath(const FileState& file)
{
    if (file.temporary == FileState::Temporary::None)
        return {};
    return ReceiveNames::temporaryPath(file.path, file.temporary);
}

bool ReceiveNaming::isReserved(const std::wstring& name) const
{
    // Another entry of this transfer has the name (as its file or as a
    // folder), or the name is another entry's temporary file, or this one's
    // temporary file would be another entry's name. A temporary name is the
    // name and the suffix, so only names are kept (and the few temporary
    // names that are not of that form).
    static const std::string suffix = toUtf8(ReceiveNames::TemporarySuffix);
    std::string text = toUtf8(name);
    if (m_reserved.contains(text))
        return true;
    const std::size_t length = text.size();
    text += '/';
    if (m_reserved.contains(text))
        return true;
    text.resize(length);
    text += suffix;
    if (m_reserved.contains(text))
        return true;
    text.resize(length);
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           m_reserved.contains(std::string_view(text).substr(0, text.size() - suffix.size()));
}

bool ReceiveNaming::isGivenOut(std::string_view name) const
{
    return m_reserved.contains(name);
}

bool ReceiveNaming::isTaken(const std::wstring& name, bool existingCounts,
                            FolderListing* listing) const
{
    if (isReserved(name))
        return true;
    const auto exists = [this, listing](const std::wstring& path) {
        return listing ? listing->exists(WideFile::nativePath(path))
                       : m_receiveFolder.exists(relativeName(path));
    };
    const std::wstring path = FilePath::join(*m_folder, name);
    if (existingCounts && exists(path))
        return true;
    const FileState::Temporary kind = ReceiveNames::temporaryKind(toUtf8(name));
    const std::wstring temp = ReceiveNames::temporaryPath(path, kind);
    const std::string tempName = relativeName(temp);
    // A name shortened to a hash may be another entry's name, or the
    // temporary name of one.
    if (kind == FileState::Temporary::Hashed && isReserved(fromUtf8(tempName)))
        return true;
    if (!exists(temp) || m_receiveFolder.made(tempName))
        return false;
    // Bytes of another download stay where they are, for that download to
    // go on from; so does anything that is not what the record of this one
    // says it wrote.
    const TemporaryRecords::Entry* entry = m_records.find(tempName);
    ReceiveFolder::Facts facts;
    bool held = false;
    if (!entry || m_receiveFolder.written(tempName, entry->noted, facts, &held))
        return !entry;
    // Bytes of an earlier run that something else holds now are left to it:
    // said once, or the file would come under another name without a word.
    if (held && m_heldSaid.insert(tempName).second)
        logFormat(boost::format("%1%: held by another program with a lock, left as it is; the "
                                "file is fetched anew under another name\n") %
                  tempName);
    return true;
}

std::optional<std::wstring> ReceiveNaming::resolveName(const std::wstring& senderName,
                                                       bool* tooLong)
{
    std::wstring name = ReceiveNames::safeRelativeName(senderName);
    std::wstring folderPart;
    std::wstring leaf;
    ReceiveNames::splitName(name, folderPart, leaf);
    bool longer = false;
    const std::optional<std::wstring> folders = resolveFolders(folderPart, longer);
    if (tooLong)
        *tooLong = longer;
    if (!folders)
        return std::nullopt;
    if (*folders != folderPart)
        name = *folders + leaf;
    return name;
}

std::optional<std::wstring> ReceiveNaming::resolveFolders(const std::wstring& folderPart,
                                                          bool& tooLong)
{
    tooLong = false;
    if (folderPart.empty())
        return folderPart;
    const auto known = m_folderNames.find(folderPart);
    if (known != m_folderNames.end())
        return known->second;
    const std::size_t slash =
        folderPart.size() < 2 ? std::wstring::npos : folderPart.rfind(L'/', folderPart.size() - 2);
    const std::wstring parentPart =
        slash == std::wstring::npos ? std::wstring() : folderPart.substr(0, slash + 1);
    const std::optional<std::wstring> parent = resolveFolders(parentPart, tooLong);
    if (!parent)
        return std::nullopt;
    const std::wstring part =
        folderPart.substr(parentPart.size(), folderPart.size() - parentPart.size() - 1);
    // A folder of its own that is there already takes the files as it is;
    // a file or a link there, or another entry's file of that name, does not.
    const auto usable = [this, &tooLong](const std::wstring& candidate) {
        const std::string text = toUtf8(candidate) + "/";
        if (m_reserved.contains(text))
            return true;
        if (isReserved(candidate))
            return false;
        if (m_receiveFolder.isFolderPath(text, text.size()))
            return true;
        tooLong = errno == ENAMETOOLONG;
        return false;
    };
    std::wstring candidate = *parent + part;
    if (!usable(candidate)) {
        std::wstring stem;
        std::wstring extension;
        ReceiveNames::splitLeaf(part, stem, extension);
        int n = 1;
        // Past a name too long, a numbered one is longer still.
        for (; n <= 99 && !tooLong; ++n) {
            candidate = *parent + ReceiveNames::numberedName(stem, n, extension);
            if (usable(candidate))
                break;
        }
        if (n > 99 || tooLong)
            return std::nullopt;
    }
    candidate += L'/';
    m_reserved.insert(toUtf8(candidate));
    m_folderNames.emplace(folderPart, candidate);
    return candidate;
}

bool ReceiveNaming::assignPaths(FileState& file, std::wstring name, bool keepName,
                                FolderListing* listing)
{
    if (!keepName) {
        const auto taken = [&](const std::wstring& candidate) {
            return isTaken(candidate, m_renameOnConflict, listing);
        };
        // A name nobody has, free of characters that other systems refuse,
        // stays as it is; the conflict rule would find the same. Overwriting
        // replaces a file that is there, never another entry's file or
        // another download's bytes.
        const bool refused = name.find_first_of(L"\\:*?\"<>|\t") != std::wstring::npos;
        if (taken(name) || (m_renameOnConflict && refused))
            name = ReceiveNames::uniqueFileName(name, taken);
        if (name.empty())
            return false;
    }
    give(file, name);
    return true;
}

bool ReceiveNaming::nameAnew(FileState& file)
{
    const std::string name = relativeName(file.path);
    m_reserved.erase(name);
    return assignPaths(file, fromUtf8(name), false, nullptr);
}

void ReceiveNaming::give(FileState& file, const std::wstring& name)
{
    const std::string text = toUtf8(name);
    m_reserved.insert(text);
    // Only the path is local: the transfer server knows the file by the
    // name it gave.
    file.path.assign(m_folder, name);
    file.temporary = ReceiveNames::temporaryKind(text);
    if (file.temporary == FileState::Temporary::Hashed)
        m_reserved.insert(temporaryName(file));
}

std::wstring ReceiveNaming::baseName(const FileState& file) const
{
    std::wstring folderPart;
    std::wstring leaf;
    std::wstring senderFolder;
    std::wstring senderLeaf;
    ReceiveNames::splitName(fromUtf8(relativeName(file.path)), folderPart, leaf);
    ReceiveNames::splitName(ReceiveNames::safeRelativeName(file.name), senderFolder, senderLeaf);
    return folderPart + senderLeaf;
}

std::wstring ReceiveNaming::numberedName(const FileState& file) const
{
    return ReceiveNames::uniqueFileName(baseName(file), [this](const std::wstring& candidate) {
        return isTaken(candidate, true, nullptr);
    });
}

std::wstring ReceiveNaming::takeNumberedName(const FileState& file)
{
    std::wstring next = numberedName(file);
    if (!next.empty())
        m_reserved.insert(toUtf8(next));
    return next;
}

ReceiveNaming::FileState* ReceiveNaming::claimant(const std::string& temporary,
                                                  const std::vector<FileState*>& files)
{
    const auto found = m_byTemporary.find(temporary);
    if (found != m_byTemporary.end())
        return found->second;
    // Made once, at the first conflict: most downloads never need it.
    m_byTemporary.clear();
    for (FileState* file : files) {
        if (file->temporary != FileState::Temporary::None)
            m_byTemporary.emplace(temporaryName(*file), file);
    }
    const auto made = m_byTemporary.find(temporary);
    return made == m_byTemporary.end() ? nullptr : made->second;
}

std::string ReceiveNaming::renumber(const std::string& temporary, FileState& file, bool folderTaken)
{
    m_byTemporary.erase(temporary);
    const std::wstring current = fromUtf8(relativeName(file.path));
    logFormatW(boost::wformat(L"%1%: the name was taken meanwhile\n") % current);
    std::wstring next;
    if (folderTaken) {
        // A folder of the name turned out to be a file or a link: the first
        // such folder takes a numbered name, for every file below it.
        std::wstring folderPart;
        std::wstring leaf;
        ReceiveNames::splitName(current, folderPart, leaf);
        std::size_t end = 0;
        while (end < folderPart.size()) {
            const std::size_t slash = folderPart.find(L'/', end);
            const std::string prefix = toUtf8(folderPart.substr(0, slash + 1));
            if (!m_receiveFolder.isFolderPath(prefix, prefix.size()))
                break;
            end = slash + 1;
        }
        if (end < folderPart.size()) {
            const std::wstring taken = folderPart.substr(0, folderPart.find(L'/', end) + 1);
            m_folderNames.erase(taken);
            // Resolved as a sender's folder of that name would be.
            m_reserved.erase(toUtf8(taken));
            bool tooLong;
            const std::optional<std::wstring> replaced = resolveFolders(taken, tooLong);
            if (replaced)
                next = *replaced + current.substr(taken.size());
        }
    } else {
        next = numberedName(file);
    }
    if (next.empty())
        return {};
    give(file, next);
    std::string temp = temporaryName(file);
    m_byTemporary.emplace(temp, &file);
    return temp;
}

} // namespace Velkaro
