/*
 * Keeps the single installed starter in a function-local static that owns it; install replaces it
 * and destroys the previous one.
 */
#include "SendStarter.h"

namespace {

std::unique_ptr<SendStarter>& installed()
{
    static std::unique_ptr<SendStarter> starter;
    return starter;
}

} // namespace

SendStarter* SendStarter::current()
{
    return installed().get();
}

void SendStarter::install(std::unique_ptr<SendStarter> starter)
{
    installed() = std::move(starter);
}
