#include "velkaro/transport/MultiTransfer.h"

#include "velkaro/transport/FileCallback.h"
#include "velkaro/transport/WideFile.h"

namespace Velkaro {

bool MultiTransfer::receive(const std::string& url, std::uint64_t size, Writer writer,
                            std::uint64_t offset)
{
    FileInfo file;
    file.url = url;
    file.writer = std::move(writer);
    file.offset = offset;
    file.size = size;
    m_queue.push_back(std::move(file));
    return true;
}

bool MultiTransfer::receiveToFile(const std::string& url, std::uint64_t size,
                                  const std::wstring& path, std::uint64_t offset)
{
    FileInfo file;
    file.url = url;
    file.file = path.empty() ? std::string() : WideFile::nativePath(path);
    file.toFile = true;
    file.offset = offset;
    file.size = size;
    m_queue.push_back(std::move(file));
    return true;
}

Writer MultiTransfer::fileWriter(const FileInfo& file)
{
    return FileCallback(file.url, file.file, shared()).writer();
}

bool MultiTransfer::send(Reader reader, std::uint64_t offset, std::uint64_t size,
                         const std::string& url)
{
    FileInfo file;
    file.url = url;
    file.reader = std::move(reader);
    file.offset = offset;
    file.size = size;
    m_queue.push_back(std::move(file));
    return true;
}

} // namespace Velkaro
