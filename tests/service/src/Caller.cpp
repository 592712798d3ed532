/*
 * Turns a caller's scheme into the lower-case name shown in JSON answers.
 */
#include "Caller.h"

namespace ParceloraService {

const char* Caller::schemeName(Scheme scheme)
{
    switch (scheme) {
    case Scheme::Basic:
        return "basic";
    case Scheme::Bearer:
        return "bearer";
    case Scheme::None:
        // None breaks to the shared fallback, so any value outside the enum also reads "none".
        break;
    }
    return "none";
}

} // namespace ParceloraService
