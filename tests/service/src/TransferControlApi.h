#pragma once

namespace ParceloraService {

class Router;
class TransferStore;

// The control endpoint's part for keys and transfers: inspect them, expire
// keys, and choose how transfers run.
class TransferControlApi
{
public:
    explicit TransferControlApi(TransferStore& transfers) : m_transfers(transfers) {}

    void addRoutes(Router& router);

private:
    TransferStore& m_transfers;
};

} // namespace ParceloraService
