#pragma once

#include <curl/curl.h>

namespace Velkaro {

// The name-lookup step of every request: a request that ends before its name
// lookup did (its time limit passed, it was cancelled) leaves the lookup
// behind instead of waiting for it. libcurl looks names up on a thread of its
// own, which a name server that never answers holds for as long as the
// resolver's time-outs and attempts allow, tens of seconds; waiting for it
// would hold the request's thread, and whoever waits for that, as long.
void leaveLookupBehindAtEnd(CURL* curl);

} // namespace Velkaro
