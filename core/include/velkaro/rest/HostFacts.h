#pragma once

#include <memory>
#include <string>

namespace Velkaro {

// What the core knows of the computer itself. The process uses the system's
// answers unless a test installs fixed ones.
class HostFacts
{
public:
    virtual ~HostFacts() = default;

    // This computer's name on the network; empty when unknown.
    virtual std::string computerName() const = 0;

    // The facts in use; never null.
    static std::shared_ptr<const HostFacts> current();
    // Replaces the facts for the whole process; null goes back to the system's.
    static void install(std::shared_ptr<const HostFacts> facts);
};

} // namespace Velkaro
