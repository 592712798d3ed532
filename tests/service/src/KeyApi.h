#pragma once

#include "ApiRequest.h"
#include "HttpResponse.h"

#include <functional>
#include <optional>

namespace ParceloraService {

class Router;
class TransferStore;

// "key/create", "key/update" and "key/search": the keys that name a transfer
// and the transfer server that carries it.
class KeyApi
{
public:
    explicit KeyApi(TransferStore& transfers) : m_transfers(transfers) {}

    void addRoutes(Router& router);

    // Asked by "key/search" for a key that no transfer has (the partner's
    // link-sharing keys); nothing means the key is unknown.
    using SearchFallback = std::function<std::optional<HttpResponse>(const ApiRequest&)>;
    void setSearchFallback(SearchFallback fallback) { m_searchFallback = std::move(fallback); }

private:
    TransferStore& m_transfers;
    SearchFallback m_searchFallback;
};

} // namespace ParceloraService
