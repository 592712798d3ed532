/*
 * applyProxy leaves the handle untouched and returns false for every input.
 */
#include "velkaro/ProxyStep.h"

namespace Velkaro {

bool applyProxy(CURL*, const std::string&, const std::string&, const std::string&)
{
    return false;
}

} // namespace Velkaro
