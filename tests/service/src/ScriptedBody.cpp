/*
 * A body sink for scripted streamed requests that accepts and discards every chunk.
 */
#include "ScriptedBody.h"

namespace ParceloraService {

bool ScriptedBody::write(const char*, std::size_t)
{
    return true;
}

} // namespace ParceloraService
