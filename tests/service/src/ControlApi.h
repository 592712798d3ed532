#pragma once

#include <functional>
#include <vector>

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
    // Run by "/control/reset" for parts of the service that keep state outside
    // State.
    void addResetStep(std::function<void()> step) { m_resetSteps.push_back(std::move(step)); }

private:
    State& m_state;
    FaultScripts& m_scripts;
    RequestLog& m_log;
    std::vector<std::function<void()>> m_resetSteps;
};

} // namespace ParceloraService
