#include "velkaro/transfer/TemporaryRecords.h"

#include "velkaro/runtime/Codecs.h"
#include "velkaro/runtime/Json.h"
#include "velkaro/runtime/TextCodec.h"
#include "velkaro/transport/WideFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace Velkaro {

namespace fs = std::filesystem;

namespace {

// Below the program's data folder.
constexpr const char* RecordFolder = "partial";
// A record is a few hundred bytes; anything much larger is no record.
constexpr std::size_t MaxRecordBytes = 16384;

} // namespace

void TemporaryRecords::setFolder(const std::wstring& folder)
{
    m_folder = folder.empty() ? std::string()
                              : (fs::path(WideFile::nativePath(folder)) / RecordFolder).string();
}

std::string TemporaryRecords::recordPath(const std::wstring& temporary, std::string* identity) const
{
    if (m_folder.empty())
        return {};
    // The same file however the download folder was named.
    std::error_code error;
    fs::path absolute = fs::absolute(WideFile::nativePath(temporary), error);
    if (error)
        return {};
    const std::string text = absolute.lexically_normal().string();
    if (identity)
        *identity = text;
    return m_folder + "/" + md5Hex(text);
}

std::optional<TemporaryRecords::Source> TemporaryRecords::find(const std::wstring& temporary) const
{
    std::string identity;
    const std::string path = recordPath(temporary, &identity);
    WideFile file;
    if (path.empty() || !file.openNative(path, WideFile::Mode::Read))
        return std::nullopt;
    std::string text(MaxRecordBytes, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        const std::int64_t n = file.read(&text[length], text.size() - length);
        if (n <= 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    text.resize(length);
    Json::Value record;
    // A record that was cut short names nobody.
    if (!jsonParse(text, record) || jsonGetString(record, "temporary", "") != identity ||
        !record["size"].isUInt64() || !record["time"].isInt())
        return std::nullopt;
    Source source;
    source.key = jsonGetWString(record, "key", L"");
    source.size = record["size"].asUInt64();
    source.time = record["time"].asInt();
    return source;
}

bool TemporaryRecords::write(const std::wstring& temporary, const Source& source) const
{
    std::string identity;
    const std::string path = recordPath(temporary, &identity);
    if (path.empty())
        return false;
    Json::Value record(Json::objectValue);
    record["temporary"] = identity;
    record["key"] = toUtf8(source.key);
    record["size"] = Json::UInt64(source.size);
    record["time"] = source.time;
    const std::string text = jsonToCompactText(record);

    // Written aside and renamed into place: a record is whole or not there.
    const std::string staging = path + ".new";
    WideFile file;
    if (!file.openNative(staging, WideFile::Mode::WriteTruncate)) {
        // The keys in the records are the user's business alone.
        std::error_code error;
        fs::create_directories(m_folder, error);
        ::chmod(m_folder.c_str(), 0700);
        if (!file.openNative(staging, WideFile::Mode::WriteTruncate))
            return false;
    }
    const bool written =
        file.write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
    file.close();
    if (!written || std::rename(staging.c_str(), path.c_str()) != 0) {
        std::remove(staging.c_str());
        return false;
    }
    return true;
}

void TemporaryRecords::remove(const std::wstring& temporary) const
{
    const std::string path = recordPath(temporary);
    if (!path.empty())
        std::remove(path.c_str());
}

} // namespace Velkaro
