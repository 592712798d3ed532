#pragma once

namespace Updater {

// The updater's one fixed delay, with its production value. Tests shorten it
// in-process with setDivisor, or for a started updater through the
// environment variable PARCELORA_TIME_DIVISOR (a whole number above 0).
class UpdaterDelays
{
public:
    // The window is up before the network work begins.
    static constexpr int StartDelayMs = 1000;

    static int startDelay();

    static void setDivisor(int divisor);
    static int divisor();
};

} // namespace Updater
