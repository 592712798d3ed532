/*
 * Holds one process-wide CA bundle path behind a mutex. apply turns on peer and host-name
 * verification for a curl handle, and points it at that bundle when a path has been set.
 */
#include "velkaro/rest/TlsSettings.h"

#include <curl/curl.h>

#include <mutex>

namespace Velkaro {

namespace {
std::mutex g_mutex;
std::string g_caFile;
} // namespace

void TlsSettings::setCaFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_caFile = path;
}

std::string TlsSettings::caFile()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_caFile;
}

void TlsSettings::apply(void* curlHandle)
{
    CURL* curl = static_cast<CURL*>(curlHandle);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The copy only has to outlive the setopt call, because libcurl copies string options.
    std::string ca = caFile();
    if (!ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
}

} // namespace Velkaro
