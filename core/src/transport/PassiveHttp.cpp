/*
 * A passive HTTP transport for one job at a time: each call registers a single entry with the
 * shared server and blocks in waitFor until the peer has been served, the transfer stalls or it is
 * canceled, and returns whether it completed.
 */
#include "velkaro/transport/PassiveHttp.h"

namespace Velkaro {

bool PassiveHttp::receive(const std::string& url, std::uint64_t size, Writer writer,
                          std::uint64_t offset)
{
    Registration registration = registrationFor(*this, url, offset, size);
    registration.writer = std::move(writer);
    return serve(std::move(registration));
}

bool PassiveHttp::receiveToFile(const std::string& url, std::uint64_t size,
                                const std::wstring& path, std::uint64_t offset)
{
    // Bytes that are only counted go through a writer of their own.
    if (path.empty())
        return Transfer::receiveToFile(url, size, path, offset);
    Registration registration;
    // The result is ignored: for a receive the file is not consulted.
    fileRegistrationFor(*this, url, offset, size, path, true, registration);
    return serve(std::move(registration));
}

bool PassiveHttp::send(Reader reader, std::uint64_t offset, std::uint64_t size,
                       const std::string& url)
{
    Registration registration = registrationFor(*this, url, offset, size);
    registration.reader = std::move(reader);
    return serve(std::move(registration));
}

bool PassiveHttp::sendFromFile(const std::wstring& path, std::uint64_t offset,
                               const std::string& url, SourceCheck check)
{
    Registration registration;
    // Size 0 is passed because fileRegistrationFor replaces it with the file's size.
    if (!fileRegistrationFor(*this, url, offset, 0, path, false, registration))
        return false;
    registration.check = std::move(check);
    return serve(std::move(registration));
}

void PassiveHttp::cancel()
{
    Transfer::cancel();
    // After the flag is set, so a woken wait sees the cancel.
    wakeWaits();
}

bool PassiveHttp::serve(Registration registration)
{
    return waitFor({registerTransfer(std::move(registration))});
}

} // namespace Velkaro
