/*
 * Lets libcurl skip waiting for pending name lookups when the handle is cleaned up.
 */
#include "velkaro/rest/ResolverStep.h"

namespace Velkaro {

void leaveLookupBehindAtEnd(CURL* curl)
{
    if (curl)
        curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
}

} // namespace Velkaro
