#pragma once

namespace ParceloraService {

class RelayStore;
class Router;
class TransferStore;

// The control endpoint's part for keys and transfers: inspect them, expire
// keys, choose how transfers run, and hold relayed uploads part way.
class TransferControlApi
{
public:
    TransferControlApi(TransferStore& transfers, RelayStore& relay)
        : m_transfers(transfers), m_relay(relay)
    {
    }

    void addRoutes(Router& router);

private:
    TransferStore& m_transfers;
    RelayStore& m_relay;
};

} // namespace ParceloraService
