#pragma once

#include "BodySink.h"
#include "FaultScripts.h"

namespace ParceloraService {

// Takes the body of a streamed request that a script answers: the bytes are
// read and dropped, and the scripted step is served once they are in.
class ScriptedBody : public BodySink
{
public:
    explicit ScriptedBody(FaultScripts::Step step) : m_step(std::move(step)) {}

    bool write(const char* data, std::size_t size) override;
    const FaultScripts::Step& step() const { return m_step; }

private:
    FaultScripts::Step m_step;
};

} // namespace ParceloraService
