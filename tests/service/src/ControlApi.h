#pragma once

namespace ParceloraService {

class FaultScripts;
class RequestLog;
class Router;
class State;

// The test-only area under "/control/": scripted faults, the request record,
// and direct access to the state.
class ControlApi
{
public:
    ControlApi(State& state, FaultScripts& scripts, RequestLog& log)
        : m_state(state), m_scripts(scripts), m_log(log)
    {
    }

    void addRoutes(Router& router);

private:
    State& m_state;
    FaultScripts& m_scripts;
    RequestLog& m_log;
};

} // namespace ParceloraService
