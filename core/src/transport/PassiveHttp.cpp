#include "velkaro/transport/PassiveHttp.h"

namespace Velkaro {

bool PassiveHttp::receive(const std::string& url, std::uint64_t size, Writer writer,
                          std::uint64_t offset)
{
    registerReceive(
        url, size, std::move(writer), offset,
        [this](const std::string& u, std::uint64_t o, std::uint64_t s, EventType t) {
            notify(u, o, s, t);
        },
        cancelFlag());
    return waitAll({url});
}

bool PassiveHttp::send(Reader reader, std::uint64_t offset, std::uint64_t size,
                       const std::string& url)
{
    registerSend(
        std::move(reader), offset, size, url,
        [this](const std::string& u, std::uint64_t o, std::uint64_t s, EventType t) {
            notify(u, o, s, t);
        },
        cancelFlag());
    return waitAll({url});
}

void PassiveHttp::cancel()
{
    Transfer::cancel();
    wakeWaits();
}

} // namespace Velkaro
