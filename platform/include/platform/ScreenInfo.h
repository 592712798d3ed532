#pragma once

#include <memory>

namespace Platform {

// Facts about the screen that sizes depend on. The Linux backing asks the
// primary screen of the running GUI application; tests install a fake.
class ScreenInfo
{
public:
    virtual ~ScreenInfo() = default;

    // Logical dots per inch along the x axis; 96 when no screen is known.
    virtual double logicalDpiX() const = 0;

    // The installed screen facts (the Linux backing unless a test replaced it).
    static const ScreenInfo& current();
    // Replaces the backing; an empty pointer restores the Linux one.
    static void install(std::unique_ptr<ScreenInfo> replacement);
};

} // namespace Platform
