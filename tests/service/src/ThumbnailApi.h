#pragma once

#include "HttpRequest.h"
#include "HttpResponse.h"

#include <string>

namespace ParceloraService {

class TransferStore;

// The thumbnail address of a key: the sender PUTs the picture of its transfer
// there, and whoever has the address fetches it with GET. Raw bytes, no
// credentials; the token in the path is the permission.
class ThumbnailApi
{
public:
    explicit ThumbnailApi(TransferStore& transfers) : m_transfers(transfers) {}

    static bool owns(const std::string& path);
    HttpResponse handle(const HttpRequest& request);

private:
    TransferStore& m_transfers;
};

} // namespace ParceloraService
