#pragma once

namespace ParceloraService {

class Router;
class TransferStore;

// The state exchange of the transfer server: "send" for the sending side and
// "recv" for the receiving side of a key, authorised by the device alone.
class TransferServer
{
public:
    explicit TransferServer(TransferStore& transfers) : m_transfers(transfers) {}

    void addRoutes(Router& router);

private:
    TransferStore& m_transfers;
};

} // namespace ParceloraService
