/*
 * A passive HTTP transport that collects many jobs: each receive or send only registers an entry
 * and returns at once, and transferAll waits for all collected entries together. Entries never
 * waited for are detached by the destructor.
 */
#include "velkaro/transport/PassiveMultiHttp.h"

namespace Velkaro {

PassiveMultiHttp::~PassiveMultiHttp()
{
    // Entries never passed to transferAll are removed from the server's table and detached.
    abandon(m_entries);
}

bool PassiveMultiHttp::receive(const std::string& url, std::uint64_t size, Writer writer,
                               std::uint64_t offset)
{
    Registration registration = registrationFor(*this, url, offset, size);
    registration.writer = std::move(writer);
    // Available to peers from here on, before transferAll runs.
    m_entries.push_back(registerTransfer(std::move(registration)));
    return true;
}

bool PassiveMultiHttp::receiveToFile(const std::string& url, std::uint64_t size,
                                     const std::wstring& path, std::uint64_t offset)
{
    // Bytes that are only counted go through the base class's own path.
    if (path.empty())
        return Transfer::receiveToFile(url, size, path, offset);
    Registration registration;
    // The result is ignored: for a receive the file is not consulted.
    fileRegistrationFor(*this, url, offset, size, path, true, registration);
    m_entries.push_back(registerTransfer(std::move(registration)));
    return true;
}

bool PassiveMultiHttp::send(Reader reader, std::uint64_t offset, std::uint64_t size,
                            const std::string& url)
{
    Registration registration = registrationFor(*this, url, offset, size);
    registration.reader = std::move(reader);
    m_entries.push_back(registerTransfer(std::move(registration)));
    return true;
}

bool PassiveMultiHttp::sendFromFile(const std::wstring& path, std::uint64_t offset,
                                    const std::string& url, SourceCheck check)
{
    Registration registration;
    if (!fileRegistrationFor(*this, url, offset, 0, path, false, registration))
        return false;
    registration.check = std::move(check);
    m_entries.push_back(registerTransfer(std::move(registration)));
    return true;
}

bool PassiveMultiHttp::transferAll(unsigned int)
{
    // False when nothing was registered since the last transferAll.
    if (m_entries.empty())
        return false;
    const std::vector<std::shared_ptr<ServerEntry>> entries = std::move(m_entries);
    // Leaves the member in a defined empty state for the next batch.
    m_entries.clear();
    return waitFor(entries);
}

void PassiveMultiHttp::cancel()
{
    MultiTransfer::cancel();
    // After the flag is set, so a woken wait sees the cancel.
    wakeWaits();
}

} // namespace Velkaro
