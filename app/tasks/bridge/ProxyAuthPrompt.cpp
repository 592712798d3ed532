/*
 * The prompt lives in a shared pointer under one mutex; installed hands out a copy, which keeps
 * that prompt alive even after a later install replaces it.
 */
#include "ProxyAuthPrompt.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<ProxyAuthPrompt> g_prompt;
} // namespace

void ProxyAuthPrompt::install(std::shared_ptr<ProxyAuthPrompt> prompt)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_prompt = std::move(prompt);
}

std::shared_ptr<ProxyAuthPrompt> ProxyAuthPrompt::installed()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_prompt;
}
