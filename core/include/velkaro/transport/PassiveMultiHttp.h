#pragma once

#include "velkaro/transport/HttpServer.h"
#include "velkaro/transport/MultiTransfer.h"

namespace Velkaro {

// Registers every queued file with the local HTTP server at once and waits
// for the peer to fetch or deliver all of them.
class PassiveMultiHttp : public MultiTransfer, public HttpServer
{
public:
    bool transferAll(unsigned int parallelNumber) override;
    // Also ends a wait for a peer that has not come (or stalls) at once.
    void cancel() override;
};

} // namespace Velkaro
