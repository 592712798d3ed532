#include "velkaro/transport/PassiveMultiHttp.h"

namespace Velkaro {

bool PassiveMultiHttp::transferAll(unsigned int)
{
    std::list<std::string> urls;
    for (const FileInfo& file : queue()) {
        auto event = [this](const std::string& url, std::uint64_t offset, std::uint64_t size,
                            EventType type) { notify(url, offset, size, type); };
        if (file.reader)
            registerSend(file.reader, file.offset, file.size, file.url, event, cancelFlag());
        else
            registerReceive(file.url, file.size, file.writer, file.offset, event, cancelFlag());
        urls.push_back(file.url);
    }
    return waitAll(urls);
}

void PassiveMultiHttp::cancel()
{
    MultiTransfer::cancel();
    wakeWaits();
}

} // namespace Velkaro
