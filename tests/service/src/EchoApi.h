#pragma once

namespace ParceloraService {

class Router;

// "echo": answers with who the caller is and what it sent, so clients can be
// exercised before the rest of the API exists.
class EchoApi
{
public:
    void addRoutes(Router& router);
};

} // namespace ParceloraService
