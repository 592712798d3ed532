#pragma once

namespace ParceloraService {

class Router;
class State;

// Device registration, device and user tokens, log-out and the device's
// profile report.
class AuthApi
{
public:
    explicit AuthApi(State& state) : m_state(state) {}

    void addRoutes(Router& router);

private:
    State& m_state;
};

} // namespace ParceloraService
