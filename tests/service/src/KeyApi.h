#pragma once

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

private:
    TransferStore& m_transfers;
};

} // namespace ParceloraService
